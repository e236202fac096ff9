#pragma once
// The navigation mesh of the active scene (Detour) and its queries: paths, nearest points and
// straight walks along the mesh. The mesh arrives with its scene (a scene bundle or an app
// package ships it beside the scene, built by gameshell-pack) and is replaced when another
// scene is activated.
//
//   orvel::NavMeshPath path;
//   if (orvel::NavMesh::CalculatePath(from, to, orvel::NavMesh::AllAreas, path))
//       for (auto& corner : path.corners) ...
//
// Areas: every polygon has an area 0..15; a mask selects areas by bit (bit i = area i, -1 all).
// Path ends and agents must be near the mesh: within kNearMesh (half extents of a box) of it.
#include <cstdint>
#include <string>
#include <vector>

#include "orvel/Math.h"

namespace orvel {

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

// A path as a polyline of corners from start to end, reused across queries.
class NavMeshPath {
public:
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // Copies at most out.size() corners into `out` without allocating; returns the count copied.
    int GetCornersNonAlloc(Vector3* out, int capacity) const;
};

struct NavMeshHit {
    Vector3 position{0};
    Vector3 normal{0};
    float distance = 0;
    int mask = 0;  // the area bit of the polygon found
    bool hit = false;
};

// The mesh's triangles, for pictures and tools: x, y, z per vertex, three indices and one area
// per triangle.
struct NavMeshTriangulation {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    std::vector<int> areas;
};

class NavMesh {
public:
    static constexpr int AllAreas = -1;
    static constexpr int kMaxAreas = 16;
    static constexpr int kMaxPathPolygons = 2048;
    static inline const Vector3 kNearMesh{2, 4, 2};

    // A path from source to target over the areas of `areaMask` into `path`. True when a
    // complete or partial path was found (a partial one ends at the reachable point nearest
    // the target); false, with `path` cleared, when either end is off the mesh.
    static bool CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path);
    // The nearest mesh point within maxDistance of `point`.
    static bool SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask);
    // Walks straight along the mesh from source toward target. True when blocked (an edge of
    // the mesh, or an area outside the mask) before reaching the target; `hit.position` is
    // where the walk stopped, on the mesh, either way.
    static bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask);

    // Replaces the mesh with one in the shipped form (NavMeshData); false, with the reason,
    // for bytes that are not a sound mesh, which leaves no mesh loaded.
    static bool Load(const std::string& bytes, std::string& error);
    static void Clear();
    static bool loaded();
    // Changes on every load and clear: agents placed on an older mesh are off it.
    static uint64_t generation();
    static NavMeshTriangulation CalculateTriangulation();
};

}  // namespace orvel
