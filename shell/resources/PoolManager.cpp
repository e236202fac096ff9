/*
 * Keeps a per-app table of named pools and routes copies between callers and the pools. AddPool
 * prepares the template and builds a holder object, Get asks the pool to spawn, and Put finds the
 * pooled copies below an object and returns each to its own pool. The table holds weak references,
 * so entries pass through Live before use. Once the app is quitting, adding, getting, putting and
 * clearing do nothing.
 */
#include "shell/resources/PoolManager.h"

#include <map>
#include <vector>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/render/TrailRenderer.h"
#include "shell/resources/ObjectPool.h"
#include "shell/resources/PoolItem.h"
#include "shell/resources/ResetTrailRenderer.h"

using orvel::GameObject;
using orvel::Ref;

namespace {

struct PoolState {
    std::map<std::string, Ref<ObjectPool>> pools;
    bool IsAppQuit = false;
    std::vector<std::vector<Ref<PoolItem>>> listPool;  // reusable lists for Put
    Ref<GameObject> inst;
    bool testClear = false;
    bool quitHooked = false;
};

PoolState& State() {
    auto& engine = orvel::Engine::Current();
    auto& state = engine.Statics<PoolState>();
    // The flag keeps the hook from being added again on each call.
    if (!state.quitHooked) {
        state.quitHooked = true;
        engine.AddQuitHook([] { orvel::Engine::Current().Statics<PoolState>().IsAppQuit = true; });
    }
    return state;
}

bool Quitting() { return State().IsAppQuit || orvel::Application::isQuitting(); }

GameObject* ManagerObject() {
    auto& state = State();
    // An object marked for destruction can still be reached through the reference, so it is
    // replaced as well.
    if (GameObject* go = state.inst.Get(); go && !go->IsDestroying()) return go;
    GameObject* go = GameObject::Create("PoolManager");
    go->transform().SetPosition(orvel::Vector3(-9999, -9999, -9999));
    orvel::DontDestroyOnLoad(go);
    // Must be set before the component is added: OnCreate destroys a manager object that differs
    // from the one recorded here.
    state.inst = go;
    go->AddComponent<PoolManager>();
    return go;
}

// Gives the pool only while neither it nor its holder object is being destroyed, otherwise null.
ObjectPool* Live(const Ref<ObjectPool>& ref) {
    ObjectPool* pool = ref.Get();
    return pool && !pool->IsDestroying() && !pool->gameObject().IsDestroying() ? pool : nullptr;
}

// Pooled copies must not draw a trail from their old place: every trail gets a reset.
void AddTrailResets(GameObject& templ) {
    for (auto* trail : templ.GetComponentsInChildren<orvel::TrailRenderer>(true))
        if (!trail->gameObject().GetComponent<ResetTrailRenderer>()) trail->gameObject().AddComponent<ResetTrailRenderer>();
}

// The form for template assets: it edits the node tree and returns true if it added a reset
// anywhere, so the caller knows whether a new asset is needed.
bool AddTrailResets(orvel::NodeDesc& node, const orvel::ComponentType* reset) {
    bool changed = false;
    bool hasTrail = false, hasReset = false;
    for (auto& c : node.components) {
        hasTrail |= c.type && c.type->IsA("TrailRenderer");
        hasReset |= c.type && c.type->IsA("ResetTrailRenderer");
    }
    if (hasTrail && !hasReset) {
        node.components.push_back({reset, {}});
        changed = true;
    }
    // The |= operator does not short-circuit, so the remaining children are visited even after a
    // change.
    for (auto& child : node.children) changed |= AddTrailResets(child, reset);
    return changed;
}

}  // namespace

void PoolManager::RegisterTypes() {
    orvel::TrailRenderer::RegisterType();
    ResetTrailRenderer::RegisterType();
}

ObjectPool* PoolManager::AddPool(const std::string& poolName, GameObject* prefab, int initCount, int maxSize) {
    return AddPoolImpl(poolName, prefab, nullptr, initCount, maxSize);
}

ObjectPool* PoolManager::AddPool(const std::string& poolName, std::shared_ptr<orvel::Prefab> prefab, int initCount,
                                 int maxSize) {
    return AddPoolImpl(poolName, nullptr, std::move(prefab), initCount, maxSize);
}

ObjectPool* PoolManager::AddPoolImpl(const std::string& poolName, GameObject* object,
                                     std::shared_ptr<orvel::Prefab> asset, int initCount, int maxSize) {
    // A pool must be able to keep all its preloaded copies: 5 initial copies with a maximum of 3
    // are refused.
    if (Quitting() || poolName.empty() || (!object && !asset) || maxSize <= 0 || maxSize < initCount) return nullptr;
    auto& state = State();
    // A live pool with this name is returned as it is, and the new template and sizes are ignored.
    // A dead entry is overwritten below.
    if (auto it = state.pools.find(poolName); it != state.pools.end())
        if (ObjectPool* pool = Live(it->second)) return pool;

    if (object) {
        AddTrailResets(*object);
    } else {
        if (!orvel::ComponentTypes::Find("ResetTrailRenderer")) RegisterTypes();
        // Works on a copy of the tree, so the caller's asset stays unchanged. A new asset is built
        // only when a reset was added.
        orvel::NodeDesc root = asset->root();
        if (AddTrailResets(root, orvel::ComponentTypes::Find("ResetTrailRenderer")))
            asset = std::make_shared<orvel::Prefab>(asset->name(), std::move(root));
    }

    GameObject* manager = ManagerObject();
    GameObject* holder = GameObject::Create(poolName);
    holder->transform().SetParent(&manager->transform(), false);
    auto* pool = holder->AddComponent<ObjectPool>();
    pool->prefab = object;
    pool->prefabAsset = std::move(asset);
    // Setting these after the component exists is in time, because Preload waits for the end of a
    // frame before it reads them.
    pool->preloadCount = initCount;
    pool->limitSize = maxSize;
    state.pools[poolName] = pool;
    return pool;
}

ObjectPool* PoolManager::GetPool(const std::string& poolName) {
    if (Quitting()) return nullptr;
    auto& pools = State().pools;
    auto it = pools.find(poolName);
    return it == pools.end() ? nullptr : Live(it->second);
}

GameObject* PoolManager::Get(const std::string& poolName, bool activeState) {
    ObjectPool* pool = GetPool(poolName);
    return pool ? pool->Spawn(activeState) : nullptr;
}

void PoolManager::Put(orvel::Transform* transform) {
    if (transform) Put(&transform->gameObject());
}

void PoolManager::Put(GameObject* object) {
    if (Quitting() || !object || object->IsDestroying()) return;
    auto& state = State();
    // The list is moved out of the shared store, so a Put nested inside this one takes a different
    // list.
    std::vector<Ref<PoolItem>> list;
    if (!state.listPool.empty()) {
        list = std::move(state.listPool.back());
        state.listPool.pop_back();
    }
    // Collected before the broadcast, because "DeSpwan" moves the copies to other parents and they
    // could no longer be found below the object.
    for (auto* item : object->GetComponentsInChildren<PoolItem>(true)) list.emplace_back(item);
    // Message handlers and the loop below may destroy the object, so it is reached through a weak
    // reference afterwards.
    Ref<GameObject> self(object);
    object->BroadcastMessage("DeSpwan");
    for (auto& ref : list) {
        PoolItem* item = ref.Get();
        if (!item || item->IsDestroying()) continue;
        ObjectPool* pool = Live(item->pool);
        // A copy whose pool was cleared while it was in use has nowhere to return to and is
        // destroyed.
        if (pool && !pool->isDestroy) {
            pool->TakeBack(item);
        } else {
            item->isDestroy = true;
            orvel::Destroy(&item->gameObject());
        }
    }
    // Clearing keeps the vector's storage for the next Put.
    list.clear();
    State().listPool.push_back(std::move(list));
    // A holder of pooled children goes; a pooled copy itself was handled above.
    if (GameObject* go = self.Get(); go && !go->IsDestroying() && !go->GetComponent<PoolItem>()) orvel::Destroy(go);
}

namespace {

// Destroys every pool `doomed` picks, and forgets pools whose object is already gone.
template <class Pred>
void ClearPoolsWhere(Pred doomed) {
    auto& pools = State().pools;
    // The names are copied first, because erasing entries while walking the map would invalidate
    // the iterator.
    std::vector<std::string> names;
    for (auto& [name, _] : pools) names.push_back(name);
    for (auto& name : names) {
        ObjectPool* pool = Live(pools[name]);
        if (!pool) {
            pools.erase(name);
        } else if (doomed(*pool)) {
            // The name is free from here on, so AddPool can create a new pool under it even before
            // the old object is gone.
            pools.erase(name);
            orvel::Destroy(&pool->gameObject());
        }
    }
}

}  // namespace

void PoolManager::ClearByRefCount() {
    if (Quitting()) return;
    // With 5 copies and 5 idle the pool goes; with 4 idle it stays. Copies still held by Preload
    // are not idle, so they keep their pool alive too.
    ClearPoolsWhere([](ObjectPool& pool) { return pool.Unreferenced() && (!pool.poolFlag || pool.poolFlag->empty()); });
}

void PoolManager::ClearPool(const std::optional<std::string>& exceptFlag) {
    if (Quitting()) return;
    // Copies in use do not protect a pool here. With "battle" as the exception, pools without a
    // flag go as well; with an unset exception only those without a flag stay.
    ClearPoolsWhere([&](ObjectPool& pool) { return pool.poolFlag != exceptFlag; });
}

bool PoolManager::IsAppQuit() { return Quitting(); }
bool PoolManager::testClear() { return State().testClear; }
void PoolManager::SetTestClear(bool value) { State().testClear = value; }
GameObject* PoolManager::inst() { return ManagerObject(); }

void PoolManager::OnCreate() {
    // One manager object per app; a second one removes itself at once.
    GameObject* first = State().inst.Get();
    if (first && first != &gameObject()) orvel::Destroy(&gameObject());
}

void PoolManager::OnUpdate() {
    auto& state = State();
    // A one-shot request: it is reset first and served once, at the next update.
    if (state.testClear) {
        state.testClear = false;
        ClearByRefCount();
    }
}

void PoolManager::OnAppQuit() { State().IsAppQuit = true; }
