/*
 * Moves a pooled copy out of its present parent when it is put back, and lowers its pool's count
 * of existing copies when it is destroyed.
 */
#include "shell/resources/PoolItem.h"

#include "orvel/GameObject.h"
#include "shell/resources/ObjectPool.h"

bool PoolItem::ReceiveMessage(std::string_view message, const std::any&) {
    if (message != "DeSpwan") return false;
    ObjectPool* owner = pool.Get();
    if (owner && !owner->isDestroy && !owner->IsDestroying())
        transform().SetParent(&owner->transform(), true);
    else
        transform().SetParent(nullptr, true);
    return true;
}

void PoolItem::OnDestroy() {
    isDestroy = true;
    if (ObjectPool* owner = pool.Get()) owner->objectCount--;
}
