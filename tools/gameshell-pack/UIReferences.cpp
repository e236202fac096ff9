/*
 * Collects the UI items that sources refer to and the items that UI packages hold, then compares
 * the two. Scan sorts each file by its extension: package XML feeds packages_ and may add
 * references, while prefabs and scenes only add references. Check is meant to run after the last
 * Scan, since a reference may be read before the package it points to. Two recursive walkers find
 * the references and build the node path that an error message shows.
 */
#include "tools/gameshell-pack/UIReferences.h"

#include <functional>
#include <variant>

#include "orvel/ComponentTypes.h"
#include "orvel/Prefab.h"
#include "orvel/Text.h"
#include "orvel/bundle/BundlePaths.h"
#include "ui/Package.h"

namespace pack {
namespace {

using orvel::bundle::EndsWith;

constexpr std::string_view kScheme = "ui://";

// Visits a node and its children depth first, passing the path down by value, so siblings do not
// see each other's names. `found` gets either a whole address with an empty third argument, or a
// package name and an item name; the caller tells the two apart by that third argument.
void WalkNode(const orvel::NodeDesc& node, const std::string& path,
              const std::function<void(const std::string&, const std::string&, const std::string&)>& found) {
    std::string here = path + "/" + node.name;
    for (const orvel::ComponentDesc& component : node.components) {
        // The two names sit in separate fields that may come in either order, so they are gathered
        // over the whole loop and reported after it. A ScreenPanel with only one of them set gives
        // no reference.
        std::string package, item;
        for (auto& [field, value] : component.fields) {
            auto* text = std::get_if<std::string>(&value);
            if (text && component.type && component.type->name == "ScreenPanel") {
                if (field->name == "packageName") package = *text;
                if (field->name == "componentName") item = *text;
            }
            if (text && text->starts_with(kScheme)) found(here, *text, "");
            if (auto* list = std::get_if<std::vector<std::string>>(&value))
                for (auto& entry : *list)
                    if (entry.starts_with(kScheme)) found(here, entry, "");
        }
        if (!package.empty() && !item.empty()) found(here, package, item);
    }
    for (auto& child : node.children) WalkNode(child, here, found);
}

void WalkXml(const ui::XmlNode& node, const std::string& path, const std::function<void(const std::string&, const std::string&)>& found) {
    // A node without a name adds nothing to the path, so what is found in it is reported under its
    // nearest named ancestor.
    std::string name = node.GetString("name");
    std::string here = name.empty() ? path : path + "/" + name;
    for (auto& [attribute, value] : node.attributes)
        if (value.starts_with(kScheme)) found(here, value);
    for (auto& child : node.children) WalkXml(child, here, found);
}

}  // namespace

void UIReferences::Note(std::string where, const std::string& address) {
    std::string rest = address.substr(kScheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size()) return;  // a prefix built on in code
    references_.push_back({std::move(where), rest.substr(0, slash), rest.substr(slash + 1)});
}

bool UIReferences::Scan(const std::string& file, const std::string& bytes, std::string& error) {
    // Only the extension test uses the lower-case name, so "Hud.XML" counts as XML while messages
    // keep the spelling of the file.
    std::string lower = orvel::text::Lower(file);
    auto noteNode = [&](const std::string& where, const std::string& a, const std::string& b) {
        if (b.empty()) Note(file + ": " + where, a);
        else references_.push_back({file + ": " + where + " (ScreenPanel)", a, b});
    };
    if (EndsWith(lower, ".xml")) {
        if (bytes.find("<package") == std::string::npos) return true;  // some other XML
        std::string why;
        auto package = ui::Package::Parse(bytes, file, why);
        if (!package) {
            error = file + ": " + why;
            return false;
        }
        // Indexing creates the entry even for a package without items, so Check reports a lacking
        // item there and not an unknown package. Two descriptions with the same package name pool
        // their items.
        auto& items = packages_[package->name()];
        for (auto& item : package->items()) {
            items.insert(item->name);
            WalkXml(item->node, "", [&](const std::string& where, const std::string& address) {
                Note(file + ": " + where.substr(where.starts_with('/') ? 1 : 0), address);  // "Box/b"
            });
        }
        return true;
    }
    std::string why;
    if (EndsWith(lower, ".prefab")) {
        orvel::NodeDesc node;
        if (orvel::ParseNode(bytes, node, why)) WalkNode(node, "", noteNode);
    } else if (EndsWith(lower, ".scene")) {
        std::vector<orvel::NodeDesc> objects;
        if (orvel::ParseScene(bytes, objects, why))
            for (auto& object : objects) WalkNode(object, "", noteNode);
    }
    return true;  // templates and scenes that do not parse fail on their own check
}

bool UIReferences::Check(bool allPackagesKnown, std::string& error) const {
    // References are tried in the order they were scanned and the first bad one ends the check, so
    // one run reports one mistake. The maps and sets are sorted, which keeps the lists of names in
    // the messages in a stable order.
    for (const Reference& r : references_) {
        auto package = packages_.find(r.package);
        if (package == packages_.end()) {
            if (!allPackagesKnown) continue;  // perhaps one of the app's own: the app build checks it
            std::string known;
            for (auto& [name, _] : packages_) known += (known.empty() ? "" : ", ") + name;
            error = r.where + " names the UI item \"" + r.item + "\" of the package \"" + r.package +
                    "\", but neither the app's resources nor the content holds that package (there are: " +
                    (known.empty() ? "none" : known) + ")";
            return false;
        }
        if (package->second.count(r.item)) continue;
        std::string items;
        for (auto& name : package->second) items += (items.empty() ? "" : ", ") + name;
        error = r.where + " names the UI item \"" + r.item + "\", which the package \"" + r.package +
                "\" does not have (it has: " + items + ")";
        return false;
    }
    return true;
}

}  // namespace pack
