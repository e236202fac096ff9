/*
 * After each fixed update, Step moves the colliders to their objects' poses, lets Bullet find
 * contacts and compares the touching trigger pairs with those of the step before to get enter,
 * stay and exit events. The events are gathered completely before the first one is delivered,
 * because a callback may destroy objects or change the world. Colliders in the world are held as
 * plain pointers and must be removed before they die, while touching pairs are kept as ids that
 * can outlast their objects.
 */
#include "orvel/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <exception>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/physics/Collider.h"

namespace orvel {
namespace {

// The hook outlives the world object when the engine tears down its statics after its frame
// hooks; the hook checks this instead of reaching into a destroyed world.
struct HookTarget {
    PhysicsWorld* world = nullptr;
};

// Step sorts events by these values, so the order of declaration is the order of delivery.
enum class TriggerEvent { Enter, Stay, Exit };

// Callbacks may add, remove or destroy components, so the listeners are copied into refs first,
// and each ref and the other collider are resolved again before every call. Nothing is delivered
// to an inactive object, or once either collider is gone, and that includes exits.
void Deliver(TriggerEvent event, const Ref<Collider>& to, const Ref<Collider>& other) {
    Collider* self = to.Get();
    Collider* them = other.Get();
    if (!self || !them || !self->gameObject().activeInHierarchy() || self->gameObject().IsDestroying()) return;
    std::vector<Ref<Component>> listeners;
    for (auto& c : self->gameObject().components())
        if (!c->IsDestroying()) listeners.emplace_back(c.get());
    for (auto& ref : listeners) {
        Component* c = ref.Get();
        if (!c || c->IsDestroying() || !(them = other.Get())) continue;
        try {
            switch (event) {
                case TriggerEvent::Enter: c->OnTriggerEnter(*them); break;
                case TriggerEvent::Stay: c->OnTriggerStay(*them); break;
                case TriggerEvent::Exit: c->OnTriggerExit(*them); break;
            }
        } catch (const FatalError&) {
            // A fatal error ends the delivery; the other standard exceptions are logged, so the
            // remaining listeners still get their call.
            throw;
        } catch (const std::exception& e) {
            Log::Error("trigger of \"" + c->gameObject().name() + "\" (" + std::string(c->typeName()) + ") failed: " + e.what());
        }
    }
}

}  // namespace

// The slot fills the upper 32 bits and the generation the lower ones, so a slot reused with a new
// generation counts as a different object.
bool PhysicsWorld::PairLess::operator()(const Pair& a, const Pair& b) const {
    auto key = [](const ObjectId& id) { return (uint64_t(id.slot) << 32) | id.generation; };
    return std::pair(key(a.first), key(a.second)) < std::pair(key(b.first), key(b.second));
}

// The world keeps pointers to the other three Bullet objects. The members' declaration order
// builds those first and destroys the world before them.
PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      world_(std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get())) {
    auto target = std::make_shared<HookTarget>();
    target->world = this;
    hook_ = Engine::Current().AddFrameHook(FramePhase::FixedUpdate, [target] {
        if (target->world) target->world->Step();
    });
    // Left registered on purpose: the engine drops its hooks with its world.
    holder_ = target;
}

// Colliders own their Bullet objects and may outlive this world, so those still listed are
// detached here, before the Bullet world goes.
PhysicsWorld::~PhysicsWorld() {
    if (auto target = std::static_pointer_cast<HookTarget>(holder_)) target->world = nullptr;
    for (Collider* c : colliders_) world_->removeCollisionObject(c->object_.get());
}

PhysicsWorld& PhysicsWorld::Get() { return Engine::Current().Statics<PhysicsWorld>(); }

// Bullet pairs two objects only if each one's group is in the other's mask. Two static ones fail,
// as StaticFilter is not part of DefaultFilter. The choice is made on joining, so a collider that
// gains or loses its body has to leave and join again.
void PhysicsWorld::Add(Collider& collider, btCollisionObject& object) {
    // Static scenery never needs testing against other static scenery: only bodies (objects
    // with a rigid body) meet everything.
    bool body = collider.attachedRigidbody() != nullptr;
    int group = body ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    int mask = body ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::DefaultFilter;
    world_->addCollisionObject(&object, group, mask);
    colliders_.push_back(&collider);
}

void PhysicsWorld::Remove(Collider& collider, btCollisionObject& object) {
    world_->removeCollisionObject(&object);
    std::erase(colliders_, &collider);
}

// The poses must come first, since the bounding boxes are computed from them and both ray tests
// and pair finding rely on the boxes.
void PhysicsWorld::Sync() {
    for (Collider* c : colliders_) c->SyncTransform();
    world_->updateAabbs();
}

void PhysicsWorld::Step() {
    // Pairs left from the last step still need a pass after the last collider has left, or their
    // exits would not be considered.
    if (colliders_.empty() && touching_.empty()) return;
    Sync();
    world_->performDiscreteCollisionDetection();

    std::set<Pair, PairLess> now;
    int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        auto* a = static_cast<Collider*>(m->getBody0()->getUserPointer());
        auto* b = static_cast<Collider*>(m->getBody1()->getUserPointer());
        if (!a || !b || (!a->isTrigger && !b->isTrigger)) continue;
        if (!a->attachedRigidbody() && !b->attachedRigidbody()) continue;
        bool touching = false;
        // Bullet also keeps contact points for shapes that are merely close. A distance of 0.01 is
        // a gap and does not count; 0 or less does.
        for (int k = 0; k < m->getNumContacts() && !touching; ++k) touching = m->getContactPoint(k).getDistance() <= 0;
        if (!touching) continue;
        ObjectId ia = a->id(), ib = b->id();
        // Bullet may give the two bodies in either order. Sorting the ids makes (A, B) and (B, A)
        // one key, so a swap does not look like an exit and an enter, and several manifolds of one
        // pair merge in the set.
        if (PairLess{}(Pair{ib, ia}, Pair{ia, ib})) std::swap(ia, ib);
        now.insert({ia, ib});
    }

    struct Event {
        TriggerEvent kind;
        Ref<Collider> a, b;
    };
    std::vector<Event> events;
    auto refOf = [](ObjectId id) { return Ref<Collider>(dynamic_cast<Collider*>(Object::Find(id))); };
    for (auto& p : now) events.push_back({touching_.count(p) ? TriggerEvent::Stay : TriggerEvent::Enter, refOf(p.first), refOf(p.second)});
    for (auto& p : touching_)
        if (!now.count(p)) events.push_back({TriggerEvent::Exit, refOf(p.first), refOf(p.second)});
    // Enter before stay before exit, as each pair's story reads.
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.kind < y.kind; });
    // Stored before any callback runs, so a fatal error thrown from the loop below does not make
    // the next step report the same enters again.
    touching_ = std::move(now);
    for (auto& e : events) {
        Deliver(e.kind, e.a, e.b);
        Deliver(e.kind, e.b, e.a);
    }
}

}  // namespace orvel
