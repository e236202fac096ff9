#pragma once
// Builds a navigation mesh (Recast, then a Detour tile) from walkable geometry: the content
// builder runs it for a scene's mesh source, and tests build small meshes with it.
//
//   orvel::NavMeshSource src;
//   src.vertices = {{0,0,0}, {10,0,0}, {10,0,10}, {0,0,10}};
//   src.triangles = {0, 2, 1, 0, 3, 2};
//   std::string bytes, error;
//   if (orvel::BuildNavMesh(src, bytes, error)) orvel::NavMesh::Load(bytes, error);
//
// A triangle is walkable when its normal (v1 - v0) x (v2 - v0) points up (within the slope
// limit); upside-down triangles are not.
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Math.h"

namespace orvel {

struct NavMeshSettings {
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    float agentRadius = 0.5f;
    float agentHeight = 2;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45;  // degrees
    float regionMinSize = 8;   // cells (square root of the area)
    float regionMergeSize = 20;
    float edgeMaxLength = 12;
    float edgeMaxError = 1.3f;
    float detailSampleDistance = 6;
    float detailSampleMaxError = 1;
};

struct NavMeshSource {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;  // three indices each
    std::vector<int> areas;      // one per triangle (0..15), or empty: all area 0
    NavMeshSettings settings;

    static constexpr size_t kMaxTriangles = 1 << 20;
    static constexpr int kMaxCells = 4096;  // per side of the grid
};

// A mesh source in its file form (NAME.navmesh.json beside a scene, see docs/world.md):
//   {"vertices": [[x, y, z], ...], "triangles": [[a, b, c], ...], "areas": [0, ...],
//    "settings": {"cellSize": 0.2, "agentRadius": 0.5, ...}}
// "areas" and "settings" (each key of NavMeshSettings) are optional. False with the reason.
bool ParseNavMeshSource(std::string_view json, NavMeshSource& out, std::string& error);

// The shipped form of the mesh (NavMeshData) in `out`; false with the reason for bad input or
// geometry that yields no walkable polygon.
bool BuildNavMesh(const NavMeshSource& source, std::string& out, std::string& error);

}  // namespace orvel
