/*
 * Turns the bytes of a file into an asset, choosing the loader by the file name's lower-cased
 * extension. Loaders and shared decodings belong to the whole process and sit behind two mutexes,
 * while the cache of built-in resources belongs to the current engine. Shared loading reuses a
 * live decoding when it can, and otherwise reads and decodes; without a shared loader it falls
 * back to plain loading. Built-in resources are searched for on disk by path without extension,
 * then take the plain route.
 */
#include "orvel/Assets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "orvel/Text.h"

namespace orvel {
namespace fs = std::filesystem;

namespace {

struct LoaderTable {
    std::mutex mutex;
    std::map<std::string, AssetLoader> byExtension;
    LoaderTable() {
        byExtension[".prefab"] = [](const std::string& name, std::string bytes, std::string& error) -> AssetPtr {
            NodeDesc root;
            if (!ParseNode(bytes, root, error)) return nullptr;
            return std::make_shared<Prefab>(name, std::move(root));
        };
    }
};

// Built on first use, so a registration made during static start-up in another source file still
// finds the table ready.
LoaderTable& Loaders() {
    static LoaderTable table;
    return table;
}

// Shared by every engine of the process, under its lock: the shared loaders, and the decodings
// alive somewhere by content key (weak: the last asset to go frees its content).
struct SharedDecodings {
    std::mutex mutex;
    std::map<std::string, SharedAssetLoader> byExtension;
    std::unordered_map<std::string, std::weak_ptr<const void>> byKey;
    size_t keptSinceSweep = 0;
};

SharedDecodings& Shared() {
    static SharedDecodings shared;
    return shared;
}

// Per-app cache of built-in resources.
struct ResourceCache {
    std::map<std::string, AssetPtr> byPath;
};

}  // namespace

void AssetLoaders::Register(const std::string& extension, AssetLoader loader) {
    std::lock_guard lock(Loaders().mutex);
    Loaders().byExtension[text::Lower(extension)] = std::move(loader);
}

void AssetLoaders::RegisterShared(const std::string& extension, SharedAssetLoader loader) {
    std::lock_guard lock(Shared().mutex);
    Shared().byExtension[text::Lower(extension)] = std::move(loader);
}

AssetPtr AssetLoaders::LoadShared(const std::string& fileName, const std::string& contentKey, const ReadBytes& read,
                                  std::string& error) {
    std::string ext = text::Lower(fs::path(fileName).extension().string());
    SharedAssetLoader loader;
    std::shared_ptr<const void> content;
    // The extension is part of the key because the stored pointer is untyped: the same bytes under
    // two extensions may decode to different types.
    std::string key = ext + '\n' + contentKey;
    if (!contentKey.empty()) {
        std::lock_guard lock(Shared().mutex);
        if (auto it = Shared().byExtension.find(ext); it != Shared().byExtension.end()) loader = it->second;
        // Locking the weak pointer takes ownership, so the content cannot vanish before it is
        // wrapped below. An expired entry gives null and leads to a fresh decode.
        if (auto it = Shared().byKey.find(key); loader.decode && it != Shared().byKey.end()) content = it->second.lock();
    }
    std::string bytes;
    // Reading and decoding run on a copy of the loader with the mutex released, so slow work does
    // not hold up other engines.
    if (!loader.decode) {
        if (!read(bytes, error)) return nullptr;
        return Load(fileName, std::move(bytes), error);
    }
    if (!content) {
        // Two engines may decode the same content at once; either result serves, the later is kept.
        if (!read(bytes, error)) return nullptr;
        content = loader.decode(std::move(bytes), error);
        if (!content) {
            if (error.empty()) error = "the " + ext + " loader gave nothing";
            return nullptr;
        }
        SharedDecodings& shared = Shared();
        std::lock_guard lock(shared.mutex);
        shared.byKey[key] = content;
        // Expired entries keep their keys, so every 64th store sweeps the map. The entry just
        // stored survives, since `content` still owns it.
        if (++shared.keptSinceSweep >= 64) {  // forget what nobody holds any more
            shared.keptSinceSweep = 0;
            std::erase_if(shared.byKey, [](const auto& entry) { return entry.second.expired(); });
        }
    }
    return loader.make(AssetName(fileName), std::move(content));
}

std::string AssetLoaders::AssetName(const std::string& fileName) {
    std::string leaf = fs::path(fileName).filename().string();
    // Cuts at the first dot, while the loader is chosen by the last: "Main.ui.prefab" is named
    // "Main" and loads as ".prefab".
    size_t dot = leaf.find('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

AssetPtr AssetLoaders::Load(const std::string& fileName, std::string bytes, std::string& error) {
    std::string ext = text::Lower(fs::path(fileName).extension().string());
    AssetLoader loader;
    {
        std::lock_guard lock(Loaders().mutex);
        auto it = Loaders().byExtension.find(ext);
        if (it != Loaders().byExtension.end()) loader = it->second;
    }
    std::string name = AssetName(fileName);
    if (!loader) return std::make_shared<TextAsset>(name, std::move(bytes));
    AssetPtr asset = loader(name, std::move(bytes), error);
    // Gives callers a message even when a loader returns null without one.
    if (!asset && error.empty()) error = "the " + ext + " loader gave nothing";
    return asset;
}

AssetPtr Resources::Load(const std::string& path) {
    auto& cache = Engine::Current().Statics<ResourceCache>();
    // The key is the path as given, and only successes are stored, so a failed path is searched
    // for again on each call.
    if (auto it = cache.byPath.find(path); it != cache.byPath.end()) return it->second;
    const std::string& app = Engine::Current().options().appPackagePath;
    if (app.empty() || path.empty()) return nullptr;
    // Built-in resources are addressed inside resources/ only.
    fs::path rel(path);
    if (rel.is_absolute()) return nullptr;
    // Compares whole path parts: "ui/../x" is refused, "a..b" is not.
    for (auto& part : rel)
        if (part == "..") return nullptr;
    fs::path dir = fs::path(app) / "resources" / rel.parent_path();
    std::string stem = rel.filename().string();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return nullptr;
    std::vector<fs::path> matches;
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file()) continue;
        std::string leaf = entry.path().filename().string();
        // "Main" matches "Main.json" but not "Mainframe.json" or a bare "Main". The size test
        // comes first so that the index stays in range.
        if (leaf.size() > stem.size() && leaf.compare(0, stem.size(), stem) == 0 && leaf[stem.size()] == '.')
            matches.push_back(entry.path());
    }
    if (matches.empty()) return nullptr;
    // Directory order is unspecified; sorting makes the choice repeatable, so "Main.json" wins
    // over "Main.txt".
    std::sort(matches.begin(), matches.end());
    std::ifstream in(matches.front(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    AssetPtr asset = AssetLoaders::Load(matches.front().filename().string(), bytes.str(), error);
    if (!asset) {
        Log::Error("Resources.Load \"" + path + "\": " + error);
        return nullptr;
    }
    cache.byPath[path] = asset;
    return asset;
}

// Drops every entry, used or not, so loading a path again makes a new object even if the old one
// is still held.
void Resources::UnloadUnusedAssets() { Engine::Current().Statics<ResourceCache>().byPath.clear(); }

}  // namespace orvel
