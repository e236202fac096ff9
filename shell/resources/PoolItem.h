#pragma once
// The marker on every pooled copy: which pool it belongs to and whether it is idle or gone.
#include "orvel/Component.h"
#include "orvel/Object.h"

class ObjectPool;

class PoolItem : public orvel::Component {
public:
    orvel::Ref<ObjectPool> pool;  // weak: a copy does not keep its pool alive
    bool inPool = false;
    bool isDestroy = false;

    // "DeSpwan": back under the pool's object while the pool is alive and not retired, else to
    // the scene root; the world placement is kept either way.
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;
    void OnDestroy() override;
};
