#pragma once
// Queries of the collision world: rays and lines against the colliders of the active scenes.
//
//   orvel::RaycastHit hit;
//   if (orvel::Physics::Linecast({x, 200, z}, {x, 0, z}, hit, orvel::LayerMask::GetMask({"terrain"})))
//       ground = hit.point;
//
// A layer mask selects colliders by their object's layer (bit i = layer i; -1 all layers).
// Triggers are hit unless `hitTriggers` is false. Colliders follow their objects: a query sees
// the transforms as they are when it is made.
#include <vector>

#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {

class Collider;

struct RaycastHit {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;  // from the ray's origin
    Ref<Collider> collider;
};

class Physics {
public:
    static constexpr float kInfinity = 1e30f;
    static constexpr int kAllLayers = -1;

    // The nearest hit along the ray within maxDistance; false when nothing is hit.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, int layerMask = kAllLayers, bool hitTriggers = true);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kAllLayers, bool hitTriggers = true) {
        return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, hitTriggers);
    }
    // Every hit along the ray within maxDistance, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kInfinity, int layerMask = kAllLayers,
                                              bool hitTriggers = true);
    // The nearest hit between two points.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int layerMask = kAllLayers, bool hitTriggers = true);

    // Colliders in the world right now (diagnostics, pictures).
    static std::vector<Collider*> AllColliders();
};

}  // namespace orvel
