#pragma once
// Serves downloadable content that is not a script: templates, textures, audio clips, UI
// objects and scene dependencies from the asset bundles of the data folder. One cache of open
// bundles; a bundle's dependencies (from the build manifest) load before it; the shader bundle is
// loaded and warmed up at start; the path loaders fall back to the app's built-in resources.
// Main thread only; every load is synchronous.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/Prefab.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "shell/core/Manager.h"

namespace resources_detail {
template <class T> inline constexpr const char* KindOf = "";
template <> inline constexpr const char* KindOf<orvel::Prefab> = "GameObject";
template <> inline constexpr const char* KindOf<orvel::Texture2D> = "Texture2D";
template <> inline constexpr const char* KindOf<orvel::AudioClip> = "AudioClip";
template <> inline constexpr const char* KindOf<orvel::TextAsset> = "TextAsset";
}  // namespace resources_detail

class ResourceManager : public Manager {
public:
    std::vector<std::string> m_Variants;  // preferred variants, most preferred first
    std::shared_ptr<orvel::AssetBundleManifest> manifest;
    orvel::AssetBundlePtr assetbundle;  // the manifest's bundle, open for the manager's life
    // The bundle cache by requested name (case-sensitive); absent until Initialize.
    std::optional<std::map<std::string, orvel::AssetBundlePtr>> bundles;

    // Reads the manifest and loads and warms up the shader bundle.
    void Initialize();
    // The bundle (dependencies first), or null when no file exists or it cannot be opened.
    orvel::AssetBundlePtr LoadAssetBundle(std::string abname);
    // Loads every dependency of `name` (a manifest name: suffix and folder prefix included).
    void LoadDependencies(const std::string& name);
    orvel::AssetPtr LoadPrefab(const std::string& abName, const std::string& assetNames, bool isUnload = false);
    // Calls `func` once with the objects found, in order; missing names are skipped.
    void LoadPrefabs(const std::string& abName, const std::vector<std::string>& assetNames,
                     const std::function<void(const std::vector<orvel::AssetPtr>&)>& func);
    // One object of `kind` ("" for any) from bundle `abname` (lower-cased); the object name as given.
    orvel::AssetPtr LoadAsset(const std::string& abname, const std::string& assetname, std::string_view kind = {});
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& abname, const std::string& assetname) {
        return std::dynamic_pointer_cast<T>(LoadAsset(abname, assetname, resources_detail::KindOf<T>));
    }
    // The variant-remapped name of a bundle (unchanged unless it has variants).
    std::string RemapVariantName(const std::string& name) const;

    // The manager once Initialize ran, else null.
    static ResourceManager* inst();
    static orvel::AssetBundlePtr shaderAb();
    static const std::vector<orvel::AssetPtr>& shaders();

    // Built-in resources (the app package's resources/).
    static orvel::AssetPtr Load(const std::string& path);
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) { return std::dynamic_pointer_cast<T>(Load(path)); }
    // The model of that file name from bundle "actor/" + name; null before Initialize.
    static std::shared_ptr<orvel::Prefab> LoadPrefabByPath(const std::string& assetPath);
    // Icon/Item/1001 -> object "1001" of bundle "icon/icon_item", else the built-in resource.
    static std::shared_ptr<orvel::Texture2D> LoadIconByPath(const std::string& assetPath);
    // The same rule under "sound/", with the built-in clip as fallback.
    static std::shared_ptr<orvel::AudioClip> LoadAudioClip(const std::string& assetPath);
    // A scene bundle under "1/sen/" or "2/sen/", or a built-in scene of that (lower-cased) name.
    static bool SceneFileExist(const std::string& sceneName);
    // The UI toolkit's loader of built-in packages: the built-in resource `name` of `kind`
    // ("" for any); `extension` is ignored.
    static orvel::AssetPtr LoadUIPackageAsset(const std::string& name, const std::string& extension,
                                              std::string_view kind);
    static orvel::AssetPtr AddUIPackage(const std::string& path) { return nullptr; }

    void OnDestroy() override;

private:
    orvel::AssetBundlePtr LoadAssetBundleImpl(std::string abname);
    // A cached bundle under `key` that is still open; a stale entry is removed.
    orvel::AssetBundlePtr Cached(const std::string& key);
    // The first existing file among top, "1/", "2/": its prefix, or nullopt.
    std::optional<std::string> FindBundleFile(const std::string& abname) const;
};
