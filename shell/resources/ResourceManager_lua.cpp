// Script glue of ResourceManager, PanelManager and SceneLoading.
#include <lua.hpp>

#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/resources/PanelManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/resources/SceneLoading.h"

namespace {

// These wrappers take the manager as their first parameter, so the registration below can offer
// them to scripts as methods. The path loaders further down have no such parameter and are
// registered as statics.
void Initialize(ResourceManager& m) { m.Initialize(); }
orvel::AssetBundlePtr LoadAssetBundle(ResourceManager& m, const std::string& name) { return m.LoadAssetBundle(name); }
void LoadDependencies(ResourceManager& m, const std::string& name) { m.LoadDependencies(name); }
// An absent `unload` counts as false, the same default that the C++ method declares.
orvel::AssetPtr LoadPrefab(ResourceManager& m, const std::string& ab, const std::string& asset, std::optional<bool> unload) {
    return m.LoadPrefab(ab, asset, unload.value_or(false));
}
orvel::AssetPtr Load(const std::string& path) { return ResourceManager::Load(path); }
std::shared_ptr<orvel::Prefab> LoadPrefabByPath(const std::string& p) { return ResourceManager::LoadPrefabByPath(p); }
std::shared_ptr<orvel::Texture2D> LoadIconByPath(const std::string& p) { return ResourceManager::LoadIconByPath(p); }
std::shared_ptr<orvel::AudioClip> LoadAudioClip(const std::string& p) { return ResourceManager::LoadAudioClip(p); }
bool SceneFileExist(const std::string& name) { return ResourceManager::SceneFileExist(name); }
// An absent `kind` becomes "", which the manager takes as any kind.
orvel::AssetPtr LoadUIPackageAsset(const std::string& name, const std::string& ext, std::optional<std::string> kind) {
    return ResourceManager::LoadUIPackageAsset(name, ext, kind.value_or(""));
}
orvel::AssetPtr AddUIPackage(const std::string& path) { return ResourceManager::AddUIPackage(path); }

// res:LoadPrefabs(abName, {names...}, function(objects) ... end): the objects found, in order.
int LoadPrefabs(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    // This function reads the Lua stack itself, so it has to find and check its own receiver.
    // Argument 1 must be a box that still resolves to a live object and casts to ResourceManager;
    // otherwise `m` stays null and the next line raises an error that shows the right call form.
    auto* m = b && b->Resolve() ? static_cast<ResourceManager*>(lua::CastBox(b, &lua::ClassOf<ResourceManager>())) : nullptr;
    if (!m) return luaL_error(L, "ResourceManager.LoadPrefabs: call it as resMgr:LoadPrefabs(abName, names, func)");
    std::string ab = luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    std::vector<std::string> names = lua::Stack<std::vector<std::string>>::Get(L, 3);
    std::vector<orvel::AssetPtr> found;
    bool called = false;
    std::string error;
    try {
        // The callback only copies the list and notes that it ran. The script function is called
        // later, once the manager has returned, so an error it raises does not pass through the
        // manager's own frames.
        m->LoadPrefabs(ab, names, [&](const std::vector<orvel::AssetPtr>& objects) {
            found = objects;
            called = true;
        });
    } catch (const std::exception& e) {
        // The text is copied out and raised after the handler has ended, because luaL_error does
        // not return.
        error = e.what();
    }
    if (!error.empty()) return luaL_error(L, "ResourceManager.LoadPrefabs: %s", error.c_str());
    // The script function runs only if the manager called back, and an empty result still reaches
    // it as an empty array. With three names of which one is missing, it gets an array of two. A
    // fourth argument that is not a function is ignored.
    if (called && lua_isfunction(L, 4)) {
        lua_pushvalue(L, 4);
        lua::Push(L, found);
        // Drops this vector's references, so it does not keep the objects alive while the script
        // function runs.
        found.clear();
        lua_call(L, 1, 0);
    }
    return 0;
}

void CreatePanel(PanelManager& p, const std::string& name, lua::FunctionRef fn) {
    // The lambda holds its own copy of the function reference, so it stays valid whenever the
    // manager runs it.
    p.CreatePanel(name, [fn](orvel::GameObject* go) {
        try {
            lua::Invoke(fn, {go});
        } catch (const std::exception& e) {
            // A script error ends here in the log and does not travel up into the panel manager.
            orvel::Log::Error(std::string("PanelManager.CreatePanel: ") + e.what());
        }
    });
}
void ClosePanel(PanelManager& p, const std::string& name) { p.ClosePanel(name); }

}  // namespace

void LuaExport_ResourceManager(lua_State* L) {
    // Raw entries receive the bare lua_State and check their own arguments; the others are
    // ordinary typed functions.
    lua::Class<ResourceManager>(L, "ResourceManager")
        .Base<Manager>()
        .Method<&Initialize>("Initialize")
        .Raw("LoadPrefabs", LoadPrefabs)
        .Method<&LoadPrefab>("LoadPrefab")
        .Method<&LoadAssetBundle>("LoadAssetBundle")
        .Method<&LoadDependencies>("LoadDependencies")
        .Static<&Load>("Load")
        .Static<&LoadPrefabByPath>("LoadPrefabByPath")
        .Static<&LoadIconByPath>("LoadIconByPath")
        .Static<&SceneFileExist>("SceneFileExist")
        .Static<&LoadUIPackageAsset>("LoadUIPackageAsset")
        .Static<&AddUIPackage>("AddUIPackage")
        .Static<&LoadAudioClip>("LoadAudioClip");

    lua::Class<PanelManager>(L, "PanelManager")
        .Base<Manager>()
        .Method<&CreatePanel>("CreatePanel")
        .Method<&ClosePanel>("ClosePanel");

    // Both properties are class-wide: a script sets them without an instance, and the loading
    // component reads the scene name when it starts.
    lua::Class<SceneLoading>(L, "SceneLoading")
        .Base<Base>()
        .StaticProperty<&SceneLoading::sceneName, &SceneLoading::SetSceneName>("sceneName")
        .StaticProperty<&SceneLoading::fadeTime, &SceneLoading::SetFadeTime>("fadeTime");
}
