// Script glue of the resource classes: ResourceManager, PanelManager, SceneLoading,
// Pool.PoolManager and Pool.ObjectPool, and the asset kinds they hand out (audio clips: with the
// sound classes, SoundManager_lua.cpp).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Prefab.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "shell/core/Manager.h"
#include "shell/resources/ObjectPool.h"
#include "shell/resources/PanelManager.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/resources/SceneLoading.h"

namespace {

using orvel::AssetPtr;

int TexWidth(orvel::Texture2D& t) { return t.width(); }
int TexHeight(orvel::Texture2D& t) { return t.height(); }
std::string BundleName(orvel::AssetBundle& b) { return b.bundleName(); }
AssetPtr BundleLoadAsset(orvel::AssetBundle& b, const std::string& name) { return b.LoadAsset(name); }
std::vector<AssetPtr> BundleLoadAll(orvel::AssetBundle& b) { return b.LoadAllAssets(); }
void BundleUnload(orvel::AssetBundle& b, bool all) { b.Unload(all); }
// Both forms are registered under the one script name "Instantiate": this one passes no parent,
// the next puts the new object under `parent`.
orvel::GameObject* InstantiatePrefab(orvel::Prefab& p) { return orvel::Instantiate(p); }
orvel::GameObject* InstantiatePrefabUnder(orvel::Prefab& p, orvel::Transform* parent) { return orvel::Instantiate(p, parent); }

// A default argument is not part of a function's address, so binding LoadPrefab directly would
// make scripts pass `isUnload` each time. This form leaves it at false; LoadPrefab3 passes the
// script's choice.
AssetPtr LoadPrefab2(ResourceManager& m, const std::string& ab, const std::string& name) { return m.LoadPrefab(ab, name); }
AssetPtr LoadPrefab3(ResourceManager& m, const std::string& ab, const std::string& name, bool unload) {
    return m.LoadPrefab(ab, name, unload);
}
// Load also exists as a template, so the plain form is wrapped to give the binding one unambiguous
// function.
AssetPtr LoadAny(const std::string& path) { return ResourceManager::Load(path); }
// `kind` arrives as a string and is passed on as a view of it, which stays valid only until this
// call returns.
AssetPtr LoadUIPackageAsset(const std::string& name, const std::string& extension, const std::string& kind) {
    return ResourceManager::LoadUIPackageAsset(name, extension, kind);
}
AssetPtr AddUIPackage(const std::string& path) { return ResourceManager::AddUIPackage(path); }

// Finds the manager in argument 1 for functions that work on the raw Lua stack. Gives null when
// the argument is not a boxed object, when the box no longer resolves to a live one, or when the
// object is of another class.
ResourceManager* SelfOf(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    return b && b->Resolve() ? static_cast<ResourceManager*>(lua::CastBox(b, &lua::ClassOf<ResourceManager>())) : nullptr;
}

// resMgr:LoadPrefabs(abName, {names}, func): func gets one array of the objects found. The C++
// side is finished (and its values gone) before the script function runs.
int LoadPrefabs(lua_State* L) {
    // The argument checks come before any C++ container exists, because a Lua error may leave by
    // longjmp, which runs no destructors. A call written with a dot instead of a colon has a
    // string as argument 1 and ends here.
    if (!SelfOf(L)) return luaL_error(L, "ResourceManager.LoadPrefabs: call it as resMgr:LoadPrefabs(abName, names, func)");
    luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    // A missing or non-function fourth argument is not an error: the prefabs are still loaded, but
    // nobody is told the result.
    bool hasFunc = lua_isfunction(L, 4);
    {
        std::vector<std::string> names;
        // Reads the array from index 1 up to the first nil, so {"a", nil, "b"} yields only "a".
        // Each value read is popped again, which keeps the arguments at their positions and the
        // stack from growing.
        for (int i = 1;; ++i) {
            lua_rawgeti(L, 3, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            // Tests the exact type, so numbers are skipped rather than turned into names.
            if (lua_type(L, -1) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        std::vector<AssetPtr> found;
        try {
            // The list is copied because `f` is a reference meant for the callback; the shared
            // pointers in `found` keep the assets alive until they are pushed. Missing names leave
            // no gap: asking for a, b, c without b gives {a, c}, so positions need not match the
            // request.
            SelfOf(L)->LoadPrefabs(lua_tostring(L, 2), names, [&](const std::vector<AssetPtr>& f) { found = f; });
        } catch (const std::exception& e) {
            // The message is copied to the Lua stack while `e` still exists. The jump then leaves
            // the block, destroying `names` and `found` before the error is raised.
            lua_pushstring(L, e.what());
            goto fail;
        }
        if (!hasFunc) return 0;
        // lua_call wants the function below its arguments. With two prefabs found the stack ends
        // in func, {p1, p2}, which counts as one argument.
        lua_pushvalue(L, 4);
        lua::Push(L, found);
    }
    // Runs outside the block because an error in the script function may skip this frame's
    // destructors; by now there is nothing left to destroy.
    lua_call(L, 1, 0);
    return 0;
fail:
    return lua_error(L);
}

// An empty function reference becomes a null callback, so the panel manager can tell that nobody
// waits, and Invoke is not reached with an empty reference.
void CreatePanel(PanelManager& m, const std::string& name, const lua::FunctionRef& func) {
    if (!func) {
        m.CreatePanel(name, nullptr);
        return;
    }
    // `func` is captured by reference, so the callback is valid only while this call runs. A
    // manager that kept it for later would need a copy.
    m.CreatePanel(name, [&func](orvel::GameObject* panel) { lua::Invoke(func, {panel}); });
}

// The scene name and fade time belong to the class, so they are bound as static properties and can
// be set before any loading screen exists.
std::string SceneName() { return SceneLoading::sceneName(); }
void SetSceneName(const std::string& name) { SceneLoading::SetSceneName(name); }
float FadeTime() { return SceneLoading::fadeTime(); }
void SetFadeTime(float seconds) { SceneLoading::SetFadeTime(seconds); }

// AddPool is overloaded on the template's type: a scene object here, a prefab asset in
// AddPoolAsset. Each wrapper fixes one overload, and both are exported as "AddPool".
ObjectPool* AddPoolObject(const std::string& name, orvel::GameObject* prefab, int init, int max) {
    return PoolManager::AddPool(name, prefab, init, max);
}
ObjectPool* AddPoolAsset(const std::string& name, std::shared_ptr<orvel::Prefab> prefab, int init, int max) {
    return PoolManager::AddPool(name, std::move(prefab), init, max);
}
void PutObject(orvel::GameObject* go) { PoolManager::Put(go); }
void PutTransform(orvel::Transform* t) { PoolManager::Put(t); }
// A missing flag travels as nullopt, which stays distinct from an empty string.
void ClearPool(std::optional<std::string> flag) { PoolManager::ClearPool(flag); }
bool TestClear() { return PoolManager::testClear(); }
void SetTestClear(bool v) { PoolManager::SetTestClear(v); }

orvel::GameObject* PoolPrefab(ObjectPool& p) { return p.prefab.Get(); }
int PoolCount(ObjectPool& p) { return p.Count(); }
std::optional<std::string> PoolFlag(ObjectPool& p) { return p.poolFlag; }
// Assigning nullopt leaves the pool without a flag.
void SetPoolFlag(ObjectPool& p, std::optional<std::string> flag) { p.poolFlag = std::move(flag); }

}  // namespace

// Base classes must be registered before derived ones, so Manager, Asset, Texture and Object have
// to be in place when this runs.
void LuaExport_Resources(lua_State* L) {
    lua::Class<orvel::Prefab>(L, "OrvelEngine.Prefab")
        .Base<orvel::Asset>()
        .Method<&InstantiatePrefab>("Instantiate")
        .Method<&InstantiatePrefabUnder>("Instantiate")
        .Register();
    lua::Class<orvel::Texture2D>(L, "OrvelEngine.Texture2D")
        .Base<orvel::Texture>()
        .Property<&TexWidth>("width")
        .Property<&TexHeight>("height")
        .Register();
    lua::Class<orvel::AssetBundle>(L, "OrvelEngine.AssetBundle")
        .Base<orvel::Object>()
        .Property<&BundleName>("bundleName")
        .Method<&BundleLoadAsset>("LoadAsset")
        .Method<&BundleLoadAll>("LoadAllAssets")
        .Method<&BundleUnload>("Unload")
        .Register();

    // LoadPrefabs is bound raw since it reads its arguments off the stack and must unwind its C++
    // values before calling the script. The other entries use typed bindings.
    lua::Class<ResourceManager>(L, "ResourceManager")
        .Base<Manager>()
        .Method<&ResourceManager::Initialize>("Initialize")
        .Raw("LoadPrefabs", LoadPrefabs)
        .Method<&LoadPrefab2>("LoadPrefab")
        .Method<&LoadPrefab3>("LoadPrefab")
        .Method<&ResourceManager::LoadAssetBundle>("LoadAssetBundle")
        .Method<&ResourceManager::LoadDependencies>("LoadDependencies")
        .Static<&LoadAny>("Load")
        .Static<&ResourceManager::LoadPrefabByPath>("LoadPrefabByPath")
        .Static<&ResourceManager::LoadIconByPath>("LoadIconByPath")
        .Static<&ResourceManager::LoadAudioClip>("LoadAudioClip")
        .Static<&ResourceManager::SceneFileExist>("SceneFileExist")
        .Static<&LoadUIPackageAsset>("LoadUIPackageAsset")
        .Static<&AddUIPackage>("AddUIPackage")
        .Register();

    lua::Class<PanelManager>(L, "PanelManager")
        .Base<Manager>()
        .Method<&CreatePanel>("CreatePanel")
        .Method<&PanelManager::ClosePanel>("ClosePanel")
        .Register();

    lua::Class<SceneLoading>(L, "SceneLoading")
        .StaticProperty<&SceneName, &SetSceneName>("sceneName")
        .StaticProperty<&FadeTime, &SetFadeTime>("fadeTime")
        .Register();

    // The pool's prefab and Count have no setter here, so scripts can only read them, while
    // poolFlag can also be assigned.
    lua::Class<ObjectPool>(L, "Pool.ObjectPool")
        .Field<&ObjectPool::objectCount>("objectCount")
        .Field<&ObjectPool::preloadCount>("preloadCount")
        .Field<&ObjectPool::limitSize>("limitSize")
        .Field<&ObjectPool::isDestroy>("isDestroy")
        .Field<&ObjectPool::PoolName>("PoolName")
        .Field<&ObjectPool::LogMessages>("LogMessages")
        .Property<&PoolFlag, &SetPoolFlag>("poolFlag")
        .Property<&PoolPrefab>("prefab")
        .Property<&PoolCount>("Count")
        .Register();
    lua::Class<PoolManager>(L, "Pool.PoolManager")
        .Static<&PoolManager::GetPool>("GetPool")
        .Static<&AddPoolObject>("AddPool")
        .Static<&AddPoolAsset>("AddPool")
        .Static<&PoolManager::Get>("Get")
        .Static<&PutObject>("Put")
        .Static<&PutTransform>("Put")
        .Static<&ClearPool>("ClearPool")
        .Static<&PoolManager::ClearByRefCount>("ClearByRefCount")
        .StaticProperty<&TestClear, &SetTestClear>("testClear")
        .Register();
}
