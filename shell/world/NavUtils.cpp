/*
 * Snaps points onto the navigation mesh and wraps path queries so that failure is an empty
 * optional. CheckPoint goes from the terrain cast to a local sample to a column of probes, and
 * stops at the first success.
 */
#include "shell/world/NavUtils.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/physics/Physics.h"

using orvel::NavMesh;
using orvel::NavMeshHit;
using orvel::Vector3;

namespace {

struct NavUtilsStatics {
    int layerMask = 0;
};

// The mask is kept with the current engine and not in a plain global.
NavUtilsStatics& Statics() { return orvel::Engine::Current().Statics<NavUtilsStatics>(); }

// The point is changed only on success, so a failed try leaves it ready for the next.
bool Sample(Vector3& point, float within, int areas) {
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(point, hit, within, areas)) return false;
    point = hit.position;
    return true;
}

}  // namespace

int NavUtils::layerMask() { return Statics().layerMask; }
void NavUtils::SetLayerMask(int mask) { Statics().layerMask = mask; }

bool NavUtils::__CheckPointCast(Vector3& point) {
    // Held by reference, so the computed mask is stored; setting it to 0 makes the next cast
    // compute it again.
    int& mask = Statics().layerMask;
    if (mask == 0) mask = orvel::LayerMask::GetMask({"terrain"});
    orvel::RaycastHit hit;
    if (!orvel::Physics::Linecast({point.x, 200, point.z}, {point.x, 0, point.z}, hit, mask)) return false;
    point = hit.point;
    return Sample(point, 5, NavMesh::AllAreas);
}

bool NavUtils::CheckPoint(Vector3& point, int areas) {
    if (__CheckPointCast(point)) return true;
    if (Sample(point, 5, areas)) return true;
    // The probes sit 10 apart and reach 11 each, so neighbours overlap and leave no gap in the
    // column.
    for (int h = 200; h >= 20; h -= 10) {
        Vector3 probe(point.x, float(h), point.z);
        if (Sample(probe, 11, areas)) {
            point = probe;
            return true;
        }
    }
    return false;
}

std::optional<std::vector<Vector3>> NavUtils::CalculatePath(const Vector3& srcPos, const Vector3& targetPos, int areas) {
    orvel::NavMeshPath path;
    if (!NavMesh::CalculatePath(srcPos, targetPos, areas, path)) return std::nullopt;
    // A member of a local is not moved on return by itself; the explicit move avoids copying the
    // corners.
    return std::move(path.corners);
}

std::optional<std::vector<Vector3>> NavUtils::CalculatePath(orvel::NavMeshAgent* agent, const Vector3& targetPos) {
    orvel::NavMeshPath path;
    if (!agent || !agent->CalculatePath(targetPos, path)) return std::nullopt;
    return std::move(path.corners);
}
