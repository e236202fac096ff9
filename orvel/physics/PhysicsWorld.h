#pragma once
// The engine's collision world (Bullet's collision world, no dynamics): one per engine, in its
// statics. Colliders join and leave it; after each physics step it finds which pairs touch and
// reports trigger contacts. Internal to orvel/physics.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "orvel/Object.h"

class btCollisionWorld;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btCollisionObject;

namespace orvel {

class Collider;

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();

    static PhysicsWorld& Get();

    void Add(Collider& collider, btCollisionObject& object);
    void Remove(Collider& collider, btCollisionObject& object);
    // Brings every collider to its object's current pose.
    void Sync();
    btCollisionWorld& world() { return *world_; }
    const std::vector<Collider*>& colliders() const { return colliders_; }

private:
    void Step();  // after each physics step: trigger reports
    using Pair = std::pair<ObjectId, ObjectId>;  // ordered by slot
    struct PairLess {
        bool operator()(const Pair& a, const Pair& b) const;
    };

    std::unique_ptr<btCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btCollisionWorld> world_;
    std::vector<Collider*> colliders_;  // in the world; each removes itself when it leaves
    std::set<Pair, PairLess> touching_;  // trigger pairs touching after the last step
    uint64_t hook_ = 0;
    std::shared_ptr<void> holder_;  // what the frame hook reaches this world through
};

}  // namespace orvel
