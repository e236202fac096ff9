#pragma once
// Assets: the content objects that templates, scripts and bundles are made of. An asset kind is
// chosen by the file's extension when it is loaded from bytes; more kinds register a loader.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Object.h"

namespace orvel {

class Asset : public Object {
public:
    // The kind's name as scripts and "load of type" requests name it ("TextAsset", "GameObject", ...).
    virtual std::string_view kind() const = 0;
};

using AssetPtr = std::shared_ptr<Asset>;

class TextAsset : public Asset {
public:
    TextAsset(std::string name, std::string bytes) : bytes_(std::move(bytes)) { SetName(std::move(name)); }
    std::string_view kind() const override { return "TextAsset"; }
    const std::string& text() const { return bytes_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Turns a file's bytes into an asset. `name` is the file name without folder and extension.
// Returns null and sets `error` on bad content.
using AssetLoader = std::function<AssetPtr(const std::string& name, std::string bytes, std::string& error)>;

// A loader whose decoded content never changes and depends on the bytes alone: the engines of a
// process that load the same content share one decoding (a swarm's clients hold one copy of a
// piece of music, not one each). `make` wraps the shared content in an asset of the caller's.
struct SharedAssetLoader {
    std::function<std::shared_ptr<const void>(std::string bytes, std::string& error)> decode;
    std::function<AssetPtr(const std::string& name, std::shared_ptr<const void> content)> make;
};

class AssetLoaders {
public:
    // extension with the dot, lower case: ".png". A later registration replaces an earlier one.
    static void Register(const std::string& extension, AssetLoader loader);
    static void RegisterShared(const std::string& extension, SharedAssetLoader loader);
    // By extension; files of unknown extensions become text assets.
    static AssetPtr Load(const std::string& fileName, std::string bytes, std::string& error);
    // As Load, for content identified by `contentKey` (what the bytes are, not where they lie: a
    // path in a bundle with the entry's size and checksum). An extension with a shared loader takes
    // a decoding some engine of the process still holds under the same key, without reading;
    // otherwise `read` gives the bytes. An empty key never shares.
    using ReadBytes = std::function<bool(std::string& bytes, std::string& error)>;
    static AssetPtr LoadShared(const std::string& fileName, const std::string& contentKey, const ReadBytes& read,
                               std::string& error);
    // The asset's name for a file name: "ui/Main.prefab" -> "Main".
    static std::string AssetName(const std::string& fileName);
};

// The app's built-in resources (its "resources/" folder), addressed by path without extension:
// Resources::Load("plantformConfig") reads resources/plantformConfig.json or .txt.
class Resources {
public:
    static AssetPtr Load(const std::string& path);
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) { return std::dynamic_pointer_cast<T>(Load(path)); }
    // Loads have their own cache; this drops it (assets still held elsewhere stay alive).
    static void UnloadUnusedAssets();
};

}  // namespace orvel
