/*
 * Opens asset bundles from the data folder and hands out their assets; icons and sounds fall back
 * to the built-in resources. Initialize has to run first, as it creates the bundle cache and reads
 * the manifest that lists dependencies. A request passes from LoadAsset or LoadPrefab to
 * LoadAssetBundle, which tries the cache, then finds the file, opens its dependencies and at last
 * the bundle itself. The current instance and the shaders are kept per engine, not in the manager
 * object.
 */
#include "shell/resources/ResourceManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Text.h"
#include "orvel/assets/Shader.h"
#include "orvel/bundle/BundlePaths.h"
#include "shell/config/AppConst.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/ResourceHooks.h"

namespace fs = std::filesystem;
using orvel::AssetBundlePtr;
using orvel::AssetPtr;

namespace {

// Held by the engine, so the shader bundle and its assets outlive a manager that is destroyed.
struct ResourceStatics {
    orvel::Ref<ResourceManager> inst;
    AssetBundlePtr shaderAb;
    std::vector<AssetPtr> shaders;  // held so that they stay loaded for the whole run
};

ResourceStatics& Statics() { return orvel::Engine::Current().Statics<ResourceStatics>(); }

// The error_code overload makes a missing or unreadable path count as false instead of throwing. A
// folder does not count as a file.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A name that already has the suffix stays as it is, so callers may pass it with or without, and
// applying this twice does no harm.
std::string WithSuffix(std::string name) {
    if (!orvel::bundle::EndsWith(name, AppConst::ExtName)) name += AppConst::ExtName;
    return name;
}

// Bundle names come from scripts and manifests: they stay inside the data folder.
bool SafeName(const std::string& name) {
    if (orvel::bundle::IsSafeRelativePath(name)) return true;
    orvel::Log::Warning("ResourceManager: refused the bundle name \"" + name + "\" (it leaves the data folder)");
    return false;
}

// "Icon/Item/1001" -> {"icon_item", "1001"}; nullopt when the path has no folder part.
std::optional<std::pair<std::string, std::string>> FolderKey(const std::string& assetPath) {
    size_t slash = assetPath.rfind('/');
    // A slash at position 0 leaves an empty folder part, which could name no bundle.
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    std::string key = orvel::text::Lower(assetPath.substr(0, slash));
    std::replace(key.begin(), key.end(), '/', '_');
    return std::make_pair(key, orvel::text::Lower(assetPath.substr(slash + 1)));
}

}  // namespace

ResourceManager* ResourceManager::inst() {
    // Has to come before Statics(), which needs a current engine. Callers must expect null here,
    // and also while the manager is being destroyed.
    if (!orvel::Engine::HasCurrent()) return nullptr;
    ResourceManager* m = Statics().inst.Get();
    return m && !m->IsDestroying() ? m : nullptr;
}

AssetBundlePtr ResourceManager::shaderAb() { return Statics().shaderAb; }
const std::vector<AssetPtr>& ResourceManager::shaders() { return Statics().shaders; }

void ResourceManager::Initialize() {
    Statics().inst = this;
    if (!bundles) bundles.emplace();  // a second call keeps the bundles already open
    std::string data = ResourceHooks::DataPath();
    std::string manifestPath = data + AppConst::AssetDir;
    // Without a manifest file the manager still works, but no dependencies are opened, the shader
    // bundle is skipped, and icons and sounds come from the built-in resources only.
    if (!FileExists(manifestPath)) return;
    std::ifstream in(manifestPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    assetbundle = orvel::AssetBundle::LoadFromMemory(bytes.str());
    manifest = assetbundle ? std::dynamic_pointer_cast<orvel::AssetBundleManifest>(
                                 assetbundle->LoadAsset(orvel::bundle::kManifestAsset, "AssetBundleManifest"))
                           : nullptr;
    if (assetbundle && !manifest) orvel::Log::Error("ResourceManager: " + manifestPath + " holds no AssetBundleManifest");

    if (!FileExists(data + "shaderpak.orvel3d")) return;
    auto& statics = Statics();
    // Comes after the cache and the manifest are set up: LoadAssetBundle refuses to run without
    // the first and takes the dependencies from the second.
    statics.shaderAb = LoadAssetBundle("shaderpak.orvel3d");
    if (!statics.shaderAb) return;
    statics.shaders = statics.shaderAb->LoadAllAssets();
    if (auto variants = std::dynamic_pointer_cast<orvel::ShaderVariantCollection>(
            statics.shaderAb->LoadAsset("ShaderVariants", "ShaderVariantCollection")))
        variants->WarmUp();
}

// Needs bundles to be set; both callers make sure of it. An entry can outlive its bundle, for
// example after LoadPrefab with isUnload, so it counts only while the bundle is still loaded.
AssetBundlePtr ResourceManager::Cached(const std::string& key) {
    auto it = bundles->find(key);
    if (it == bundles->end()) return nullptr;
    if (it->second && it->second->loaded()) return it->second;
    bundles->erase(it);  // stale: its bundle was unloaded
    return nullptr;
}

// The first hit wins: the data folder itself, then 1/, then 2/. A file in the data folder itself
// gives an empty prefix, which is a hit and differs from nullopt.
std::optional<std::string> ResourceManager::FindBundleFile(const std::string& abname) const {
    std::string data = ResourceHooks::DataPath();
    for (const char* prefix : {"", "1/", "2/"})
        if (FileExists(data + prefix + abname)) return std::string(prefix);
    return std::nullopt;
}

AssetBundlePtr ResourceManager::LoadAssetBundle(std::string abname) {
    if (!bundles) {
        orvel::Log::Error("ResourceManager.LoadAssetBundle(" + abname + ") before Initialize; call Initialize first");
        return nullptr;
    }
    abname = WithSuffix(std::move(abname));
    if (!SafeName(abname)) return nullptr;
    // Dependencies are cached under the name the manifest gives them. If one was stored as "1/x",
    // a request for "x" finds it here and does not open the file a second time.
    for (const char* prefix : {"", "1/", "2/"})
        if (auto cached = Cached(prefix + abname)) return cached;

    std::string data = ResourceHooks::DataPath();
    orvel::Log::Warning("LoadFile::>> " + data + abname);
    auto prefix = FindBundleFile(abname);
    if (!prefix) return nullptr;
    // The manifest is asked with the folder prefix, so a bundle found in 1/ is looked up as "1/"
    // plus its name. Dependencies are opened before the bundle that uses them.
    LoadDependencies(*prefix + abname);
    auto bundle = orvel::AssetBundle::LoadFromFile(data + *prefix + abname);
    if (!bundle) return nullptr;  // no entry: the next request tries the file again
    (*bundles)[abname] = bundle;
    // The bundle's own name can differ from the requested one; this second key lets a later
    // request by that name hit the cache.
    bundles->emplace(bundle->bundleName(), bundle);  // only when that key is not present yet
    return bundle;
}

// Opens a single dependency and does not look for further ones, so dependencies that refer to each
// other cannot cause endless recursion. It uses bundles unchecked, relying on LoadDependencies to
// have tested it. A name such as "1/x" already holds its folder and is found with the empty
// prefix.
AssetBundlePtr ResourceManager::LoadAssetBundleImpl(std::string abname) {
    abname = WithSuffix(std::move(abname));
    if (!SafeName(abname)) return nullptr;
    if (auto cached = Cached(abname)) return cached;
    std::string data = ResourceHooks::DataPath();
    orvel::Log::Warning("LoadFile::>> " + data + abname);
    auto prefix = FindBundleFile(abname);
    if (!prefix) return nullptr;
    auto bundle = orvel::AssetBundle::LoadFromFile(data + *prefix + abname);
    if (bundle) (*bundles)[abname] = bundle;
    return bundle;
}

void ResourceManager::LoadDependencies(const std::string& name) {
    if (!manifest || !bundles) return;
    std::vector<std::string> deps = manifest->GetAllDependencies(name);
    if (deps.empty()) return;
    for (auto& dep : deps) dep = RemapVariantName(dep);
    // The result is ignored: a dependency that cannot be opened does not stop the main bundle from
    // loading.
    for (auto& dep : deps) LoadAssetBundleImpl(dep);
}

// Swaps a variant bundle for the one preferred by m_Variants, where an earlier entry ranks higher.
// With m_Variants {"hd", "sd"} and the bundles "hero.sd" and "hero.hd", the name "hero.sd" gives
// "hero.hd", as rank 0 beats rank 1. A name that is not listed as a variant comes back unchanged.
std::string ResourceManager::RemapVariantName(const std::string& name) const {
    if (!manifest) return name;
    std::vector<std::string> withVariants = manifest->GetAllAssetBundlesWithVariant();
    if (std::find(withVariants.begin(), withVariants.end(), name) == withVariants.end()) return name;
    // Returns the part of a dotted name at an index: for "hero.hd", 0 gives "hero" and 1 gives
    // "hd". An index past the last part gives an empty string.
    auto piece = [](const std::string& s, size_t index) -> std::string {
        size_t start = 0;
        for (size_t i = 0; i < index; ++i) {
            start = s.find('.', start);
            if (start == std::string::npos) return {};
            ++start;
        }
        // For the last part find returns npos; the count is then still larger than what is left,
        // so substr runs to the end.
        return s.substr(start, s.find('.', start) - start);
    };
    std::string base = piece(name, 0);
    const std::string* kept = nullptr;
    size_t keptRank = 0;
    for (auto& candidate : withVariants) {
        if (piece(candidate, 0) != base) continue;
        auto it = std::find(m_Variants.begin(), m_Variants.end(), piece(candidate, 1));
        if (it == m_Variants.end()) continue;
        size_t rank = size_t(it - m_Variants.begin());
        // The strict comparison keeps the first candidate when two have the same rank.
        if (!kept || rank < keptRank) kept = &candidate, keptRank = rank;
    }
    // When m_Variants lists none of the candidates' variants, the requested name is kept.
    return kept ? *kept : name;
}

AssetPtr ResourceManager::LoadAsset(const std::string& abname, const std::string& assetname, std::string_view kind) {
    // Only the bundle name is put in lower case; the asset name goes on as the caller wrote it.
    AssetBundlePtr bundle = LoadAssetBundle(orvel::text::Lower(abname));
    return bundle ? bundle->LoadAsset(assetname, kind) : nullptr;
}

AssetPtr ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetNames, bool isUnload) {
    AssetBundlePtr bundle = LoadAssetBundle(orvel::text::Lower(abName));
    if (!bundle) return nullptr;
    AssetPtr object = bundle->LoadAsset(assetNames);
    // Still null, as the scripts expect; but a misspelt or unbuilt asset is named, not silent.
    if (!object) {
        std::string names;
        for (auto& name : bundle->GetAllAssetNames()) names += (names.empty() ? "" : ", ") + name;
        orvel::Log::Warning("LoadPrefab: the bundle " + orvel::text::Lower(abName) + " has no asset \"" + assetNames + "\" (it holds: " +
                            (names.empty() ? std::string("nothing") : names) + ")");
    }
    if (isUnload) bundle->Unload(false);  // the cache entry turns stale and goes at the next lookup
    return object;
}

// Missing assets are left out, so positions need not match assetNames: for a, b, c with b missing,
// func gets a and c. It is called once, before this method returns, even with an empty list.
void ResourceManager::LoadPrefabs(const std::string& abName, const std::vector<std::string>& assetNames,
                                  const std::function<void(const std::vector<AssetPtr>&)>& func) {
    std::string name = orvel::text::Lower(abName);
    std::vector<AssetPtr> found;
    for (auto& assetName : assetNames)
        if (AssetPtr object = LoadAsset(name, assetName)) found.push_back(std::move(object));
    if (func) func(found);
}

AssetPtr ResourceManager::Load(const std::string& path) { return orvel::Resources::Load(path); }

std::shared_ptr<orvel::Prefab> ResourceManager::LoadPrefabByPath(const std::string& assetPath) {
    ResourceManager* m = inst();
    if (!m) return nullptr;
    std::string model = orvel::AssetLoaders::AssetName(assetPath);
    // One name serves as both the bundle under "actor/" and the asset in it. Unlike icons and
    // sounds, a missing prefab has no fallback to the built-in resources.
    return m->LoadAsset<orvel::Prefab>("actor/" + model, model);
}

std::shared_ptr<orvel::Texture2D> ResourceManager::LoadIconByPath(const std::string& assetPath) {
    // "Icon/Item/1001" is first sought as the asset "1001" in the bundle "icon/icon_item". If that
    // fails, or no manifest was read, the unchanged path is loaded from the built-in resources.
    if (ResourceManager* m = inst(); m && m->manifest)
        if (auto key = FolderKey(assetPath))
            if (auto texture = m->LoadAsset<orvel::Texture2D>("icon/" + key->first, key->second)) return texture;
    return Load<orvel::Texture2D>(assetPath);
}

std::shared_ptr<orvel::AudioClip> ResourceManager::LoadAudioClip(const std::string& assetPath) {
    // Same order as for icons: "Sound/UI/Click" means the asset "click" in the bundle
    // "sound/sound_ui", then the built-in resource.
    if (ResourceManager* m = inst(); m && m->manifest)
        if (auto key = FolderKey(assetPath))
            if (auto clip = m->LoadAsset<orvel::AudioClip>("sound/" + key->first, key->second)) return clip;
    return Load<orvel::AudioClip>(assetPath);
}

bool ResourceManager::SceneFileExist(const std::string& sceneName) {
    std::string name = orvel::text::Lower(sceneName);
    std::string data = ResourceHooks::DataPath();
    // A name that would leave the data folder skips the file check but is still compared with the
    // built-in scenes below.
    if (orvel::bundle::IsSafeRelativePath(name))
        for (const char* folder : {"1/sen/", "2/sen/"})
            if (FileExists(data + folder + name + ".orvel3d")) return true;
    // The name is in lower case by now, so an entry of buildInScenes matches only if it is in
    // lower case too.
    for (auto& builtIn : AppConst::Current().buildInScenes)
        if (builtIn == name) return true;
    return false;
}

AssetPtr ResourceManager::LoadUIPackageAsset(const std::string& name, const std::string&, std::string_view kind) {
    AssetPtr asset = Load(name);
    // An empty kind accepts whatever was loaded. An asset of another kind counts as missing, which
    // lets GameUIPackages::Read go on to the bundles.
    return asset && (kind.empty() || asset->kind() == kind) ? asset : nullptr;
}

void ResourceManager::OnDestroy() {
    // Code that uses the manifest checks it for null first, so a late call skips dependencies and
    // variants.
    manifest.reset();
    orvel::Log::Info("~ResourceManager was destroy!");
}

// Base's typed accessor, defined where the manager's type is complete.
ResourceManager* Base::ResMgr() { return Cached(m_ResMgr, ManagerName::Resource); }
