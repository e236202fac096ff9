#pragma once
// A navigation agent: moves its object along paths on the navigation mesh, at `speed` units per
// second, turning to face where it goes. Enabling it places it on the mesh at its object's
// position (when the mesh is within NavMesh::kNearMesh); disabling it drops its path.
//
// Paths are computed at once (pathPending is true only while a request is being computed,
// which never spans a frame here). The agent reads its object's position every time, so code
// that moves the object teleports the agent.
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/nav/NavMesh.h"

namespace orvel {

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;
    float angularSpeed = 120;  // degrees per second; turning is immediate when updateRotation
    float acceleration = 8;    // kept for content; agents reach `speed` at once
    float stoppingDistance = 0;
    float radius = 0.5f;
    float height = 2;
    float baseOffset = 0;  // height of the object's origin above the mesh
    int areaMask = NavMesh::AllAreas;
    bool updateRotation = true;

    bool isOnNavMesh() const;
    bool pathPending() const { return false; }
    bool hasPath() const { return next_ < corners_.size(); }
    // Distance left along the path; 0 without one.
    float remainingDistance() const;
    bool isStopped() const { return stopped_; }
    Vector3 velocity() const { return velocity_; }
    Vector3 nextPosition() const;
    Vector3 destination() const { return hasPath() ? corners_.back() : nextPosition(); }

    // The path as it stands: the agent's position, then the corners still ahead.
    NavMeshPath path() const;
    // The same without allocating: copies at most `capacity` points, returns the count copied.
    int GetCornersNonAlloc(Vector3* out, int capacity) const;

    bool SetPath(const NavMeshPath& path);
    bool SetDestination(const Vector3& target);
    bool CalculatePath(const Vector3& target, NavMeshPath& path) const;
    void ResetPath();
    void Stop() { stopped_ = true; velocity_ = Vector3(0); }
    void Resume() { stopped_ = false; }
    // Moves by a world offset, sliding along the mesh's edges; the path is kept.
    void Move(const Vector3& offset);
    // Places the agent at the mesh point nearest `position`; false when the mesh is not near.
    bool Warp(const Vector3& position);

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void RegisterType();

private:
    bool PlaceAt(const Vector3& position);
    void Face(const Vector3& direction);

    bool onMesh_ = false;
    uint64_t generation_ = 0;
    bool stopped_ = false;
    std::vector<Vector3> corners_;  // the path set; corners_[next_] is the one headed for
    size_t next_ = 0;
    Vector3 velocity_{0};
};

}  // namespace orvel
