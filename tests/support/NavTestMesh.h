#pragma once
// Small walkable geometry for navigation tests: rectangles of floor, built into a mesh and
// loaded as the engine's navigation mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshBuilder.h"

namespace test {

// Adds a floor rectangle [x0, x1] × [z0, z1] at height y, facing up, in area `area`.
inline void AddFloor(orvel::NavMeshSource& src, float x0, float z0, float x1, float z1, float y = 0, int area = 0) {
    int base = int(src.vertices.size());
    for (orvel::Vector3 corner : {orvel::Vector3{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}})
        src.vertices.push_back(corner);  // not insert(): GCC 12 warns falsely on its inlined move
    src.triangles.insert(src.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    src.areas.insert(src.areas.end(), {area, area});
}

inline orvel::NavMeshSource FineSettings(orvel::NavMeshSource src = {}) {
    src.settings.cellSize = 0.1f;
    src.settings.cellHeight = 0.1f;
    src.settings.agentRadius = 0.2f;
    src.settings.regionMinSize = 2;
    return src;
}

inline std::string Build(const orvel::NavMeshSource& src) {
    std::string bytes, error;
    EXPECT_TRUE(orvel::BuildNavMesh(src, bytes, error)) << error;
    return bytes;
}

inline void Load(const orvel::NavMeshSource& src) {
    std::string error;
    ASSERT_TRUE(orvel::NavMesh::Load(Build(src), error)) << error;
}

// A square floor [0, size]² at height y.
inline void LoadFloor(float size = 20, float y = 0) {
    auto src = FineSettings();
    AddFloor(src, 0, 0, size, size, y);
    Load(src);
}

// A corridor that snakes back and forth: `rows` strips along x, joined at alternate ends, so
// a path from the first strip to the last turns about twice per row.
inline orvel::NavMeshSource Serpentine(int rows, float length = 6, float width = 1, float gap = 1) {
    auto src = FineSettings();
    src.settings.agentRadius = 0.1f;
    for (int r = 0; r < rows; ++r) {
        float z = float(r) * (width + gap);
        AddFloor(src, 0, z, length, z + width);
        if (r + 1 < rows) {
            float x = r % 2 == 0 ? length - width : 0;
            AddFloor(src, x, z + width, x + width, z + width + gap);
        }
    }
    return src;
}

}  // namespace test
