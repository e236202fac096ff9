#pragma once
// Named pools of scene objects that come and go often (models, effects, projectiles). Class-wide
// operations (per app), exported to the scripts; the pools live under the scene object
// "PoolManager", far outside the world and kept across scene loads.
//
//   PoolManager::AddPool("fx_hit", templ, 3, 10);   // preloads 3 copies, one per frame
//   auto* copy = PoolManager::Get("fx_hit", true);
//   PoolManager::Put(copy);                           // "DeSpwan" to it and its children, back idle
#include <memory>
#include <optional>
#include <string>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Prefab.h"

class ObjectPool;

class PoolManager : public orvel::Component {
public:
    static ObjectPool* AddPool(const std::string& poolName, orvel::GameObject* prefab, int initCount, int maxSize);
    static ObjectPool* AddPool(const std::string& poolName, std::shared_ptr<orvel::Prefab> prefab, int initCount,
                               int maxSize);
    static ObjectPool* GetPool(const std::string& poolName);
    static orvel::GameObject* Get(const std::string& poolName, bool activeState);
    static void Put(orvel::GameObject* object);
    static void Put(orvel::Transform* transform);
    // Frees every pool whose flag differs from `exceptFlag` (unset equals only unset).
    static void ClearPool(const std::optional<std::string>& exceptFlag);
    // Frees every pool with no copy in use and no (or an empty) flag.
    static void ClearByRefCount();

    static bool IsAppQuit();
    static bool testClear();
    static void SetTestClear(bool value);
    // The manager's scene object (created on first use).
    static orvel::GameObject* inst();

    void OnCreate() override;
    void OnUpdate() override;
    void OnAppQuit() override;

    static void RegisterTypes();

private:
    static ObjectPool* AddPoolImpl(const std::string& poolName, orvel::GameObject* object,
                                   std::shared_ptr<orvel::Prefab> asset, int initCount, int maxSize);
};
