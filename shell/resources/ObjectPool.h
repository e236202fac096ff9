#pragma once
// One named pool: clones one template, preloads copies one per frame, hands out idle copies and
// takes them back up to a limit. Lives on a scene object named after the pool, under the
// "PoolManager" object; see PoolManager for the operations the scripts use.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Prefab.h"

class PoolItem;

class ObjectPool : public orvel::Component {
public:
    // The template: a scene object, or a template asset from a bundle.
    orvel::Ref<orvel::GameObject> prefab;
    std::shared_ptr<orvel::Prefab> prefabAsset;
    std::list<orvel::Ref<PoolItem>> items;  // idle copies, oldest return first
    int32_t objectCount = 0;                // copies of this pool that still exist
    int32_t preloadCount = 0;               // copies the preload sequence still has to make
    int32_t limitSize = 0;                  // most idle copies kept
    std::optional<std::string> poolFlag;    // group label; unset when created
    bool isDestroy = false;                 // retired: returning copies are destroyed
    std::string PoolName;                   // for the scripts; unused by the pool
    bool LogMessages = false;               // for the scripts; unused by the pool

    int32_t Count() const { return int32_t(items.size()); }
    // No copy in use: every existing copy is idle.
    bool Unreferenced() const { return objectCount == Count(); }

    // An idle copy (reset to the template's local pose) or a new clone.
    orvel::GameObject* Spawn(bool IsActive);
    // Takes a returned copy back, or destroys it when the pool already holds limitSize idle ones.
    void TakeBack(PoolItem* item);

    void OnStart() override;
    void OnDestroy() override;

private:
    orvel::Sequence Preload();
    bool HasTemplate() const { return prefabAsset || prefab; }
};
