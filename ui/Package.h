#pragma once
// UI packages: named sets of designed items (components, buttons, progress bars, images, fonts)
// read from one XML description each (format: docs/ui-toolkit.md), through a loader the app
// supplies. Items are addressed by name within a package or by URL "ui://Package/Item".
//
//   ui::Packages::Add("UI/buildin", [](const std::string& name, const std::string& ext) {
//       return ResourceManager::LoadUIPackageAsset(name, ext);   // bytes or none
//   });
//   auto dialog = ui::Packages::CreateObject("buildin", "DialogWin");
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/XmlNode.h"

namespace ui {

class Component;
class Element;
class ImageLoader;
class Package;

// (name, extension) -> the file's bytes, or none when there is no such file.
using PackageLoader = std::function<std::optional<std::string>(const std::string& name, const std::string& extension)>;
using ComponentFactory = std::function<std::shared_ptr<Component>()>;
using LoaderFactory = std::function<std::shared_ptr<ImageLoader>()>;

enum class ItemKind { Component, Button, ProgressBar, Image, Font };

struct PackageItem {
    std::string packageName;
    std::string name;
    std::string url;  // "ui://Package/Item"
    ItemKind kind = ItemKind::Component;
    float width = 0;
    float height = 0;
    // Fonts: advance of a narrow (ASCII) and of a wide character, as fractions of the font size.
    float narrowAdvance = 0.5f;
    float wideAdvance = 1.0f;
    XmlNode node;  // the item's description (children, controllers, attributes)
};

class Package {
public:
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }  // as added ("UI/buildin")
    const std::vector<std::shared_ptr<PackageItem>>& items() const { return items_; }
    const PackageItem* GetItem(std::string_view itemName) const;
    std::shared_ptr<const PackageItem> GetItemShared(std::string_view itemName) const;
    // "" when the package has no such item.
    std::string GetItemURL(std::string_view itemName) const;

    // Parses a package description; null with `error` set on malformed or invalid content.
    static std::shared_ptr<Package> Parse(std::string_view xml, const std::string& path, std::string& error);

private:
    std::string name_;
    std::string path_;
    std::vector<std::shared_ptr<PackageItem>> items_;
};

// The app's registered packages and the bindings of custom types (per app).
class Packages {
public:
    // Loads `path` + ".xml" through `loader` (asked with (path, ".xml")) and registers it under
    // its name. Adding a package whose name is registered already returns that one. On failure:
    // logs an error, returns null and sets `error` when given.
    static std::shared_ptr<Package> Add(const std::string& path, const PackageLoader& loader,
                                        std::string* error = nullptr);
    // The same from a description in memory.
    static std::shared_ptr<Package> AddFromXml(std::string_view xml, const std::string& path,
                                               std::string* error = nullptr);
    static std::shared_ptr<Package> Get(std::string_view name);
    static void Remove(std::string_view name);
    static void RemoveAll();

    // Look-ups yield none when the package or item is unknown.
    static const PackageItem* GetItemByURL(std::string_view url);
    static std::shared_ptr<const PackageItem> GetItemByURLShared(std::string_view url);
    static std::string GetItemURL(std::string_view packageName, std::string_view itemName);
    static std::shared_ptr<Element> CreateObject(std::string_view packageName, std::string_view itemName);
    static std::shared_ptr<Element> CreateObjectFromURL(std::string_view url);

    // Items built from `url` are created by `factory` (a Component subclass), then constructed
    // through its ConstructFromXML. An empty factory removes the binding.
    static void SetPackageItemExtension(const std::string& url, ComponentFactory factory);
    // The factory bound to `url`; empty when none.
    static ComponentFactory GetPackageItemExtension(const std::string& url);
    // Every image loader built from a package (and every NewLoader) comes from `factory`.
    static void SetLoaderExtension(LoaderFactory factory);
    static std::shared_ptr<ImageLoader> NewLoader();

    // Reads one item's description from its XML text (`<component>`, `<button>` or
    // `<progressbar>` with its children), checked as a package's items are; false with `error`.
    static bool ParseDescription(std::string_view xml, XmlNode& out, std::string& error);

    // Builds one element of a description (a child of a component); null (logged) on failure.
    static std::shared_ptr<Element> BuildElement(const XmlNode& node);

private:
    static std::shared_ptr<Element> CreateFromItem(const std::shared_ptr<const PackageItem>& item,
                                                   const XmlNode* instance);
    static std::shared_ptr<Element> CreateFromItemCounted(const std::shared_ptr<const PackageItem>& item,
                                                          const XmlNode* instance);
    static std::shared_ptr<Element> BuildElementCounted(const XmlNode& node);
};

}  // namespace ui
