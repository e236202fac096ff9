// Navigation mesh sources (NAME.navmesh.json, built by the content builder): refused with a
// reason, or built into a mesh that loads, answers paths and lists its triangles.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshBuilder.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = fuzz::QuietEngine();
    orvel::NavMeshSource source;
    std::string error, mesh;
    if (!orvel::ParseNavMeshSource(std::string_view(reinterpret_cast<const char*>(data), size), source, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!orvel::BuildNavMesh(source, mesh, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // What the builder writes, the loader takes.
    if (!orvel::NavMesh::Load(mesh, error)) std::abort();
    orvel::NavMeshPath path;
    orvel::Vector3 a = source.vertices.front(), b = source.vertices.back();
    orvel::NavMesh::CalculatePath(a, b, orvel::NavMesh::AllAreas, path);
    orvel::NavMesh::CalculateTriangulation();
    return 0;
}
