#pragma once
// The loaded mesh and its query object, one per engine (in its statics). Internal to orvel/nav.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

#include "orvel/Math.h"
#include "orvel/nav/NavMesh.h"

namespace orvel {

struct NavMeshState {
    ~NavMeshState();
    static NavMeshState& Get();

    void Reset();
    // Polygon flags carry one bit per area (the builder sets them), so the mask is the filter.
    const dtQueryFilter& Filter(int areaMask);
    bool Nearest(const Vector3& point, const Vector3& halfExtents, int areaMask, dtPolyRef& ref, Vector3& nearest);
    float HeightAt(dtPolyRef ref, const Vector3& p, float fallback);
    bool Walk(dtPolyRef startRef, const float* start, const float* end, const dtQueryFilter& filter, float& t,
              float* normal, dtPolyRef& last);

    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    uint64_t generation = 1;
    int maxPolys = 0;  // polygons of the loaded mesh
    dtQueryFilter filter;
    // Scratch buffers of the queries, kept to spare allocations.
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(NavMesh::kMaxPathPolygons);
    std::vector<float> straight = std::vector<float>(NavMesh::kMaxPathPolygons * 3);
};

}  // namespace orvel
