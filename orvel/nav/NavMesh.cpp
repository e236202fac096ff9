#include "orvel/nav/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "orvel/Engine.h"
#include "orvel/nav/NavMeshData.h"
#include "orvel/nav/NavMeshState.h"

namespace orvel {

// ---- the per-engine mesh -----------------------------------------------------------------

NavMeshState::~NavMeshState() { Reset(); }

NavMeshState& NavMeshState::Get() { return Engine::Current().Statics<NavMeshState>(); }

void NavMeshState::Reset() {
    if (query) dtFreeNavMeshQuery(query);
    if (mesh) dtFreeNavMesh(mesh);
    query = nullptr;
    mesh = nullptr;
    ++generation;
}

const dtQueryFilter& NavMeshState::Filter(int areaMask) {
    filter.setIncludeFlags(static_cast<unsigned short>(uint32_t(areaMask) & 0xffffu));
    filter.setExcludeFlags(0);
    return filter;
}

bool NavMeshState::Nearest(const Vector3& point, const Vector3& halfExtents, int areaMask, dtPolyRef& ref, Vector3& nearest) {
    ref = 0;
    if (!query || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    float p[3] = {point.x, point.y, point.z}, e[3] = {halfExtents.x, halfExtents.y, halfExtents.z}, out[3];
    if (dtStatusFailed(query->findNearestPoly(p, e, &Filter(areaMask), &ref, out)) || !ref) return false;
    nearest = {out[0], out[1], out[2]};
    return true;
}

float NavMeshState::HeightAt(dtPolyRef ref, const Vector3& p, float fallback) {
    float pos[3] = {p.x, p.y, p.z}, h = fallback;
    if (!query || dtStatusFailed(query->getPolyHeight(ref, pos, &h))) return fallback;
    return h;
}

// ---- paths -------------------------------------------------------------------------------

int NavMeshPath::GetCornersNonAlloc(Vector3* out, int capacity) const {
    int n = std::min<int>(capacity, int(corners.size()));
    std::copy_n(corners.begin(), std::max(0, n), out);
    return std::max(0, n);
}

bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path) {
    path.ClearCorners();
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef startRef, endRef;
    Vector3 start, end;
    if (!s.Nearest(source, kNearMesh, areaMask, startRef, start) || !s.Nearest(target, kNearMesh, areaMask, endRef, end))
        return false;
    const dtQueryFilter& filter = s.Filter(areaMask);
    float a[3] = {start.x, start.y, start.z}, b[3] = {end.x, end.y, end.z};
    int count = 0;
    dtStatus status = s.query->findPath(startRef, endRef, a, b, &filter, s.polys.data(), &count, kMaxPathPolygons);
    if (dtStatusFailed(status) || count == 0) return false;
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || s.polys[count - 1] != endRef;
    if (partial) {
        float closest[3];
        if (dtStatusFailed(s.query->closestPointOnPoly(s.polys[count - 1], b, closest, nullptr))) return false;
        std::memcpy(b, closest, sizeof b);
    }
    int corners = 0;
    status = s.query->findStraightPath(a, b, s.polys.data(), count, s.straight.data(), nullptr, nullptr, &corners,
                                       kMaxPathPolygons);
    if (dtStatusFailed(status) || corners == 0) return false;
    path.corners.resize(size_t(corners));
    for (int i = 0; i < corners; ++i) path.corners[size_t(i)] = {s.straight[3 * i], s.straight[3 * i + 1], s.straight[3 * i + 2]};
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

bool NavMesh::SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    if (!(maxDistance >= 0)) return false;
    float d = std::min(maxDistance, 1e6f);
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef ref;
    Vector3 nearest;
    if (!s.Nearest(point, Vector3(d), areaMask, ref, nearest)) return false;
    float distance = glm::length(nearest - point);
    if (distance > maxDistance) return false;
    unsigned char area = 0;
    s.mesh->getPolyArea(ref, &area);
    hit.position = nearest;
    hit.normal = {0, 1, 0};
    hit.distance = distance;
    hit.mask = area < 32 ? int(1u << area) : 0;
    hit.hit = true;
    return true;
}

bool NavMesh::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    hit.position = source;
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef startRef;
    Vector3 start;
    if (!s.Nearest(source, kNearMesh, areaMask, startRef, start) || !std::isfinite(target.x) ||
        !std::isfinite(target.y) || !std::isfinite(target.z)) {
        hit.hit = true;  // nowhere to walk from
        return true;
    }
    float a[3] = {start.x, start.y, start.z}, b[3] = {target.x, target.y, target.z}, t = 0, normal[3] = {0, 0, 0};
    int count = 0;
    if (dtStatusFailed(s.query->raycast(startRef, a, b, &s.Filter(areaMask), &t, normal, s.polys.data(), &count, kMaxPathPolygons)) ||
        count == 0) {
        hit.position = start;
        hit.hit = true;
        return true;
    }
    bool blocked = t <= 1;
    float f = blocked ? t : 1;
    Vector3 at = start + (target - start) * f;
    at.y = s.HeightAt(s.polys[count - 1], at, at.y);
    hit.position = at;
    hit.normal = {normal[0], normal[1], normal[2]};
    hit.distance = glm::length(at - start);
    hit.hit = blocked;
    return blocked;
}

// ---- loading -----------------------------------------------------------------------------

bool NavMesh::Load(const std::string& bytes, std::string& error) {
    NavMeshState& s = NavMeshState::Get();
    s.Reset();
    const unsigned char* tile;
    size_t size;
    if (!NavMeshData::Check(bytes, tile, size, error)) return false;
    auto* data = static_cast<unsigned char*>(dtAlloc(int(size), DT_ALLOC_PERM));
    if (!data) {
        error = "navigation mesh: out of memory";
        return false;
    }
    std::memcpy(data, tile, size);
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(data, int(size), DT_TILE_FREE_DATA))) {
        // A failed init leaves the data ours to free.
        if (mesh) dtFreeNavMesh(mesh);
        dtFree(data);
        error = "navigation mesh: Detour refused the tile";
        return false;
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, 4096))) {
        if (query) dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        error = "navigation mesh: cannot start queries";
        return false;
    }
    s.mesh = mesh;
    s.query = query;
    return true;
}

void NavMesh::Clear() { NavMeshState::Get().Reset(); }
bool NavMesh::loaded() { return NavMeshState::Get().mesh != nullptr; }
uint64_t NavMesh::generation() { return NavMeshState::Get().generation; }

NavMeshTriangulation NavMesh::CalculateTriangulation() {
    NavMeshTriangulation out;
    NavMeshState& s = NavMeshState::Get();
    if (!s.mesh) return out;
    const dtNavMesh& mesh = *s.mesh;
    for (int ti = 0; ti < mesh.getMaxTiles(); ++ti) {
        const dtMeshTile* tile = mesh.getTile(ti);
        if (!tile || !tile->header) continue;
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& p = tile->polys[i];
            if (p.getType() != DT_POLYTYPE_GROUND) continue;
            const dtPolyDetail& d = tile->detailMeshes[i];
            for (int t = 0; t < d.triCount; ++t) {
                const unsigned char* tri = &tile->detailTris[(d.triBase + t) * 4];
                for (int k = 0; k < 3; ++k) {
                    const float* v = tri[k] < p.vertCount ? &tile->verts[p.verts[tri[k]] * 3]
                                                          : &tile->detailVerts[(d.vertBase + tri[k] - p.vertCount) * 3];
                    out.indices.push_back(int(out.vertices.size()));
                    out.vertices.push_back({v[0], v[1], v[2]});
                }
                out.areas.push_back(p.getArea());
            }
        }
    }
    return out;
}

}  // namespace orvel
