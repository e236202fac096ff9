// libFuzzer entry for shipped navigation meshes: loads the input as a mesh and, when it is
// accepted, asks it for paths, samples, rays and its triangles.
// Build: cmake -DGAMESHELL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ ... --target fuzz_nav_mesh
// Seeds: seeds/fuzz_nav_mesh/ holds the demo field's mesh (gameshell-pack builds them beside scenes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/nav/NavMesh.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = fuzz::QuietEngine();
    std::string error;
    if (!orvel::NavMesh::Load(std::string(reinterpret_cast<const char*>(data), size), error)) return 0;
    orvel::NavMeshPath path;
    orvel::NavMeshHit hit;
    for (float x : {0.5f, 5.0f, 50.0f}) {
        orvel::NavMesh::CalculatePath({0.5f, 0, 0.5f}, {x, 0, x}, orvel::NavMesh::AllAreas, path);
        orvel::NavMesh::SamplePosition({x, 1, x}, hit, 10, orvel::NavMesh::AllAreas);
        orvel::NavMesh::Raycast({0.5f, 0, 0.5f}, {x, 0, -x}, hit, orvel::NavMesh::AllAreas);
    }
    orvel::NavMesh::CalculateTriangulation();
    return 0;
}
