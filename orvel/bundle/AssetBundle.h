#pragma once
// Asset bundles (".orvel3d" files): archives of content objects addressed by name, opened from a
// file or from bytes in memory, synchronously or in the background. The format is described in
// docs/content-formats.md; BundleWriter builds it.
//
//   auto bundle = orvel::AssetBundle::LoadFromFile(path);          // null (error logged) if bad
//   auto hero = bundle->LoadAsset<orvel::Prefab>("Hero");
//   bundle->Unload(false);                                          // objects taken stay usable
//
// A bundle stays open until unloaded; loading an object reads only that object's entry. A bundle
// of scenes makes its scenes loadable by name (SceneManager::LoadSceneAsync) while it is loaded.
// Main thread only, except the background open, which does its work on a worker thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/Object.h"

namespace orvel {

class BundleArchive;  // the opened archive (libzip), private to the implementation

// Limits that a bundle from outside must keep; beyond them it is refused as hostile.
struct BundleLimits {
    static constexpr size_t kMaxEntries = 65536;
    static constexpr uint64_t kMaxEntryBytes = 512ull << 20;  // one decoded object
    static constexpr uint64_t kMaxHeaderBytes = 16ull << 20;
    static constexpr uint64_t kMaxTotalBytes = 4ull << 30;    // sum of all entries
};

class AssetBundle : public Object {
public:
    ~AssetBundle() override;

    // Null, with the reason logged (and stored in `error` when given), for a missing, corrupt or
    // hostile file.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string* error = nullptr);

    // The name the bundle was built under ("actor/hero.orvel3d").
    const std::string& bundleName() const { return bundleName_; }
    // Still open (not unloaded).
    bool loaded() const { return archive_ != nullptr; }
    bool isStreamedSceneAssetBundle() const { return !scenes_.empty(); }

    // One object by name: the asset name ("Hero"), the file name ("Hero.prefab") or the path in the
    // bundle ("assets/Hero.prefab"), case-insensitive. With `kind` ("Texture2D", "GameObject", ...)
    // only objects of that kind match. Null when absent, unloaded or undecodable (error logged).
    // The same object is returned on every call while the bundle is loaded.
    AssetPtr LoadAsset(std::string_view name, std::string_view kind = {});
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, {}));
    }
    // Every object (of `kind`, when given), in the bundle's order; undecodable ones are skipped.
    std::vector<AssetPtr> LoadAllAssets(std::string_view kind = {});
    // The stored bytes of one object (found as LoadAsset finds it), read without decoding or
    // keeping them: scripts are read this way. None when absent or unreadable.
    std::optional<std::string> LoadBytes(std::string_view name, std::string_view kind = {});
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool HasScene(std::string_view sceneName) const;

    // Closes the bundle. The bundle drops its objects either way; with unloadAllLoadedObjects it
    // also forgets them at once so that objects nobody else holds die now. Objects still held
    // elsewhere stay valid (references never dangle).
    void Unload(bool unloadAllLoadedObjects);

    // Bundles open right now (diagnostics and tests).
    static size_t OpenCount();

private:
    friend class AssetBundleCreateRequest;
    struct Entry {
        std::string name;  // asset name, as built
        std::string file;  // path in the archive
        std::string kind;
    };
    struct Scene {
        std::string name;
        std::string file;
        std::string navMesh;  // its navigation mesh entry, or empty
    };
    AssetBundle() = default;
    static std::shared_ptr<AssetBundle> FromArchive(std::unique_ptr<BundleArchive> archive, std::string* error);
    const Entry* Find(std::string_view name, std::string_view kind) const;
    void BuildLookup();
    void RegisterSceneSource();

    std::unique_ptr<BundleArchive> archive_;
    std::string bundleName_;
    std::vector<Entry> entries_;
    std::vector<Scene> scenes_;
    // Entry indices by asset name, file name and entry path; and the same lower-cased.
    std::unordered_map<std::string, std::vector<uint32_t>> exact_, folded_;
    std::unordered_map<const Entry*, AssetPtr> loadedObjects_;
    uint64_t sceneSourceId_ = 0;
};

using AssetBundlePtr = std::shared_ptr<AssetBundle>;

// A bundle opening in the background. The worker reads and checks every entry (so a corrupt
// bundle fails here rather than at the first load); progress runs from 0 to 1 with the bytes read.
// Poll isDone() once per frame on the main thread; assetBundle() is null when the open failed.
class AssetBundleCreateRequest {
public:
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::string bytes);
    ~AssetBundleCreateRequest();

    float progress() const { return progress_.load(); }
    bool isDone() const { return done_.load(); }
    // Main thread, once done: the bundle (created at the first call), or null with error().
    AssetBundlePtr assetBundle();
    const std::string& error() const { return error_; }

private:
    AssetBundleCreateRequest() = default;
    void Start(std::string path, std::string bytes, bool fromFile);

    std::atomic<float> progress_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
    std::unique_ptr<BundleArchive> archive_;  // written by the worker before done_
    std::string error_;
    AssetBundlePtr bundle_;
    bool taken_ = false;
};

// The build manifest, the object "AssetBundleManifest" of the bundle "StreamingAssets": every
// bundle of the build with its dependencies, and the bundles that have variants. Names carry the
// bundle suffix and their folder prefix ("1/sen/main.orvel3d").
class AssetBundleManifest : public Asset {
public:
    struct BundleInfo {
        std::string name;
        std::vector<std::string> dependencies;  // direct, in build order
        std::string variant;                    // "hd" for "ui/bag.hd.orvel3d"; empty when none
    };
    std::string_view kind() const override { return "AssetBundleManifest"; }

    // Parses the manifest's JSON source; false with `error` on bad content (unknown dependency,
    // cycle, wrong types).
    static std::shared_ptr<AssetBundleManifest> Parse(std::string name, std::string_view json, std::string& error);

    std::vector<std::string> GetAllAssetBundles() const;
    // Every bundle `name` depends on, directly or not; each dependency comes before the bundles
    // that need it. Empty for unknown names.
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
    std::vector<std::string> GetDirectDependencies(std::string_view name) const;
    std::vector<std::string> GetAllAssetBundlesWithVariant() const;

    // The JSON source of a manifest (the content builder writes it).
    static std::string ToJson(const std::vector<BundleInfo>& bundles);

private:
    std::vector<BundleInfo> bundles_;   // sorted by name
    std::vector<std::string> variants_;
    const BundleInfo* FindBundle(std::string_view name) const;
};

}  // namespace orvel
