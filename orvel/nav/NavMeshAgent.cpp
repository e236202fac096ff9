/*
 * Moves a game object along the navigation mesh. Enabling or warping snaps it to the mesh and
 * records the mesh generation; SetDestination then computes a path and SetPath stores its corners,
 * which OnUpdate follows frame by frame. Positions on the mesh are the transform's position less
 * baseOffset, and the offset is added back on each write. Loading or clearing a mesh stops the
 * agent until it is placed again.
 */
#include "orvel/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"
#include "orvel/nav/NavMeshState.h"

namespace orvel {

bool NavMeshAgent::isOnNavMesh() const {
    return onMesh_ && isActiveAndEnabled() && generation_ == NavMesh::generation();
}

Vector3 NavMeshAgent::nextPosition() const { return transform().position() - Vector3(0, baseOffset, 0); }

float NavMeshAgent::remainingDistance() const {
    if (!hasPath()) return 0;
    float d = glm::length(corners_[next_] - nextPosition());
    for (size_t i = next_ + 1; i < corners_.size(); ++i) d += glm::length(corners_[i] - corners_[i - 1]);
    return d;
}

NavMeshPath NavMeshAgent::path() const {
    NavMeshPath p;
    if (!hasPath()) return p;
    // One extra slot for the current position, which stands in for the corners already passed.
    p.corners.reserve(corners_.size() - next_ + 1);
    p.corners.push_back(nextPosition());
    p.corners.insert(p.corners.end(), corners_.begin() + long(next_), corners_.end());
    p.status = NavMeshPathStatus::PathComplete;
    return p;
}

int NavMeshAgent::GetCornersNonAlloc(Vector3* out, int capacity) const {
    if (!hasPath() || capacity <= 0) return 0;
    out[0] = nextPosition();
    int n = 1;
    for (size_t i = next_; i < corners_.size() && n < capacity; ++i) out[n++] = corners_[i];
    return n;
}

// A refused path also drops the one being followed.
bool NavMeshAgent::SetPath(const NavMeshPath& path) {
    if (path.status == NavMeshPathStatus::PathInvalid || path.corners.empty() || !isOnNavMesh()) {
        ResetPath();
        return false;
    }
    corners_.assign(path.corners.begin(), path.corners.end());
    // The first corner is where the path starts: the agent is there already.
    next_ = corners_.size() > 1 ? 1 : 0;
    return true;
}

bool NavMeshAgent::CalculatePath(const Vector3& target, NavMeshPath& path) const {
    return NavMesh::CalculatePath(nextPosition(), target, areaMask, path);
}

// Stops at the first step that fails, so when the agent is off the mesh or no path is found, the
// earlier path stays in force.
bool NavMeshAgent::SetDestination(const Vector3& target) {
    NavMeshPath p;
    return isOnNavMesh() && CalculatePath(target, p) && SetPath(p);
}

void NavMeshAgent::ResetPath() {
    corners_.clear();
    next_ = 0;
    velocity_ = Vector3(0);
}

void NavMeshAgent::Move(const Vector3& offset) {
    if (!isOnNavMesh()) return;
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef ref;
    Vector3 from;
    if (!s.Nearest(nextPosition(), NavMesh::kNearMesh, areaMask, ref, from)) {
        onMesh_ = false;
        return;
    }
    Vector3 to = from + offset;
    float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z}, result[3];
    dtPolyRef visited[16];
    int count = 0;
    // Slides along borders instead of crossing them. The height Detour returns is not fitted to
    // the surface, so it is looked up afterwards on the last polygon visited.
    if (dtStatusFailed(s.query->moveAlongSurface(ref, a, b, &s.Filter(areaMask), result, visited, &count, 16)) || count == 0)
        return;
    Vector3 at{result[0], result[1], result[2]};
    at.y = s.HeightAt(visited[count - 1], at, at.y);
    transform().SetPosition(at + Vector3(0, baseOffset, 0));
}

bool NavMeshAgent::Warp(const Vector3& position) {
    ResetPath();
    return PlaceAt(position);
}

bool NavMeshAgent::PlaceAt(const Vector3& position) {
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef ref;
    Vector3 at;
    onMesh_ = s.Nearest(position, NavMesh::kNearMesh, areaMask, ref, at);
    // Recorded on failure too; onMesh_ alone then keeps the agent off, and the transform is not
    // moved.
    generation_ = s.generation;
    if (onMesh_) transform().SetPosition(at + Vector3(0, baseOffset, 0));
    return onMesh_;
}

void NavMeshAgent::Face(const Vector3& direction) {
    // Height is dropped so that slopes do not tilt the object, and a near-zero direction keeps the
    // old rotation.
    Vector3 flat(direction.x, 0, direction.z);
    if (!updateRotation || glm::length(flat) < 1e-6f) return;
    transform().LookAt(transform().position() + flat);
}

void NavMeshAgent::OnEnable() { PlaceAt(nextPosition()); }

void NavMeshAgent::OnDisable() {
    onMesh_ = false;
    ResetPath();
}

// Steering: straight along the corners (they are joined by straight lines on the mesh).
void NavMeshAgent::OnUpdate() {
    if (!hasPath() || stopped_ || !isOnNavMesh()) {
        velocity_ = Vector3(0);
        return;
    }
    float dt = float(Time::deltaTime());
    float step = speed * dt;
    Vector3 start = nextPosition(), pos = start;
    // One frame can pass several corners. At speed 5 and dt 0.5 the step is 2.5: a corner 1 away
    // uses 1, and the other 1.5 goes toward the next.
    while (step > 0 && hasPath()) {
        Vector3 to = corners_[next_];
        bool last = next_ + 1 == corners_.size();
        float dist = glm::length(to - pos);
        float keep = last ? std::max(0.0f, stoppingDistance) : 0;
        if (dist - keep <= step) {
            if (last) {
                // Stops short by `keep`: at distance 3 with stoppingDistance 1 it covers 2/3 of
                // the way. An agent already closer than that is not pushed back.
                if (dist > keep) pos += (to - pos) * ((dist - keep) / dist);
                ResetPath();
                break;
            }
            pos = to;
            step -= dist;
            ++next_;
        } else {
            pos += (to - pos) * (step / dist);
            step = 0;
        }
    }
    Vector3 moved = pos - start;
    // Set after the loop because ResetPath zeroes it; the arrival frame thus still reports its
    // movement.
    velocity_ = dt > 0 ? moved / dt : Vector3(0);
    Face(moved);
    transform().SetPosition(pos + Vector3(0, baseOffset, 0));
}

// Lists settings only; path and placement are runtime state, set up by SetPath and PlaceAt.
void NavMeshAgent::RegisterType() {
    ComponentTypes::Register<NavMeshAgent>("NavMeshAgent")
        .Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Field("baseOffset", &NavMeshAgent::baseOffset)
        .Field("areaMask", &NavMeshAgent::areaMask)
        .Field("updateRotation", &NavMeshAgent::updateRotation);
}

}  // namespace orvel
