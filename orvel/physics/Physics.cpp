/*
 * Answers ray queries by running Bullet's ray test over the collision world. Each query turns its
 * origin, direction and distance into a finite segment, syncs the colliders to their objects, then
 * casts with a callback that filters by layer and trigger. Bullet reports hits as fractions of the
 * segment, so the segment's length is carried along to turn them back into distances.
 */
#include "orvel/physics/Physics.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/physics/Collider.h"
#include "orvel/physics/PhysicsWorld.h"

namespace orvel {
namespace {

// Rays longer than this lose Bullet's precision; nothing in a scene lies farther out.
constexpr float kLongestRay = 1e6f;

// Shared filter of both callbacks. With mask 8, layer 3 passes (8 >> 3 is 1) and layer 2 does not
// (8 >> 2 is 2, low bit 0). The unsigned cast makes -1 a plain run of 32 set bits.
bool Accepts(const btCollisionObject* object, int layerMask, bool hitTriggers) {
    auto* c = static_cast<const Collider*>(object->getUserPointer());
    if (!c || (c->isTrigger && !hitTriggers)) return false;
    return (uint32_t(layerMask) >> uint32_t(c->gameObject().layer())) & 1u;
}

struct Closest : btCollisionWorld::ClosestRayResultCallback {
    Closest(const btVector3& from, const btVector3& to, int mask, bool triggers)
        : ClosestRayResultCallback(from, to), mask(mask), triggers(triggers) {}
    // Replaces Bullet's own group and mask test. It runs before the shape is tested, so a rejected
    // collider cannot hide one behind it.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    int mask;
    bool triggers;
};

struct All : btCollisionWorld::AllHitsRayResultCallback {
    All(const btVector3& from, const btVector3& to, int mask, bool triggers)
        : AllHitsRayResultCallback(from, to), mask(mask), triggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    int mask;
    bool triggers;
};

// The segment cast for a ray of `maxDistance`: a hair longer, as a ray test takes no hit at its
// very end, and a cast that ends exactly on a surface (ground at 0 from 200 down 200) reaches
// it. `length` is the cast's own length, for distances from hit fractions.
bool Segment(const Vector3& origin, const Vector3& direction, float maxDistance, Vector3& to, float& length) {
    float n = glm::length(direction);
    // Written as !(n > 0) so that NaN fails too. A zero direction also stops here, before the
    // division by n.
    if (!(n > 0) || !std::isfinite(n) || !(maxDistance > 0)) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    float asked = std::min(maxDistance, kLongestRay);
    // For 200 asked, reach is 0.0001 + 0.0002, so the cast is 200.0003 long.
    float reach = 1e-4f + asked * 1e-6f;  // above float rounding at the end, far below a unit
    length = asked + reach;
    to = origin + direction / n * length;
    return true;
}

RaycastHit MakeHit(const btCollisionObject* object, const btVector3& point, const btVector3& normal,
                   float fraction, float length) {
    RaycastHit hit;
    hit.point = {point.x(), point.y(), point.z()};
    hit.normal = {normal.x(), normal.y(), normal.z()};
    // A zero normal stays zero instead of becoming NaN.
    if (float n = glm::length(hit.normal); n > 0) hit.normal /= n;
    hit.distance = fraction * length;  // (may pass the asked distance by the cast's hair)
    // Never null here, since Accepts turned away objects without a collider.
    hit.collider = static_cast<Collider*>(object->getUserPointer());
    return hit;
}

}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, bool hitTriggers) {
    Vector3 to;
    float length;
    if (!Segment(origin, direction, maxDistance, to, length)) return false;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    btVector3 from(origin.x, origin.y, origin.z), end(to.x, to.y, to.z);
    Closest cb(from, end, layerMask, hitTriggers);
    world.world().rayTest(from, end, cb);
    // On a miss `hit` keeps its old contents, so callers must test the result first.
    if (!cb.hasHit()) return false;
    hit = MakeHit(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction, length);
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, bool hitTriggers) {
    std::vector<RaycastHit> hits;
    Vector3 to;
    float length;
    if (!Segment(origin, direction, maxDistance, to, length)) return hits;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    btVector3 from(origin.x, origin.y, origin.z), end(to.x, to.y, to.z);
    All cb(from, end, layerMask, hitTriggers);
    world.world().rayTest(from, end, cb);
    for (int i = 0; i < cb.m_collisionObjects.size(); ++i)
        hits.push_back(MakeHit(cb.m_collisionObjects[i], cb.m_hitPointWorld[i], cb.m_hitNormalWorld[i], cb.m_hitFractions[i], length));
    // Bullet adds hits in the order it finds them, not by distance. A mesh collider can appear
    // several times, once per triangle crossed.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask, bool hitTriggers) {
    Vector3 d = end - start;
    // d needs no normalizing, as Segment divides by its length. Equal points give length 0 and so
    // no hit.
    return Raycast(start, d, hit, glm::length(d), layerMask, hitTriggers);
}

// Returns a copy of the list, but the pointers do not keep the colliders alive.
std::vector<Collider*> Physics::AllColliders() { return PhysicsWorld::Get().colliders(); }

}  // namespace orvel
