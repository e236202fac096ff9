/*
 * Connects content loading to the resource classes and lets the script loader read scripts out of
 * asset bundles. The opener parses raw bytes into a bundle and wraps it in an adapter. The adapter
 * holds that bundle and answers each text request from it.
 */
#include "shell/resources/ResourceTypes.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/audio/AudioSource.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/SceneLoading.h"
#include "shell/script/LuaLoader.h"

namespace {
// The script reader's view of a script bundle: text assets by name, read straight from the entry.
class AssetScriptBundle : public lua::ScriptBundle {
public:
    explicit AssetScriptBundle(orvel::AssetBundlePtr bundle) : bundle_(std::move(bundle)) {}
    std::optional<std::string> LoadText(const std::string& assetName) override {
        return bundle_->LoadBytes(assetName, "TextAsset");
    }

private:
    orvel::AssetBundlePtr bundle_;
};
}  // namespace

void RegisterResourceTypes() {
    orvel::RegisterBuiltinAssetKinds();
    PoolManager::RegisterTypes();
    orvel::AudioSource::RegisterType();
    orvel::ComponentTypes::Register<SceneLoading>("SceneLoading");
    // The opener is installed only when an engine is current; otherwise the loader keeps the
    // opener it had.
    if (orvel::Engine::HasCurrent())
        LuaLoader::Opener() = [](std::string bytes) -> std::shared_ptr<lua::ScriptBundle> {
            auto bundle = orvel::AssetBundle::LoadFromMemory(std::move(bytes));
            // Bytes that yield no bundle give a null reader, so callers check it before LoadText.
            return bundle ? std::make_shared<AssetScriptBundle>(std::move(bundle)) : nullptr;
        };
}
