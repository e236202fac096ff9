/*
 * Keeps one Detour mesh and its query object per engine and answers path, nearest-point and ray
 * questions against them. Loading swaps both in together, either by direct call or through a hook
 * that runs when a scene is activated. A query first snaps its points to polygons with Nearest,
 * then searches or walks from polygon to polygon. The filter and the path buffers belong to the
 * shared state and are overwritten by later queries, so results are copied out before returning.
 */
#include "orvel/nav/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/nav/NavMeshData.h"
#include "orvel/nav/NavMeshState.h"

namespace orvel {

// ---- the per-engine mesh -----------------------------------------------------------------

NavMeshState::~NavMeshState() { Reset(); }

NavMeshState& NavMeshState::Get() { return Engine::Current().Statics<NavMeshState>(); }

// The query goes first because it refers to the mesh. Clearing the pointers makes a second call
// harmless. The generation rises even when nothing was loaded, so holders of an older number
// notice any reset.
void NavMeshState::Reset() {
    if (query) dtFreeNavMeshQuery(query);
    if (mesh) dtFreeNavMesh(mesh);
    query = nullptr;
    mesh = nullptr;
    ++generation;
}

// Rewrites the one shared filter, so a reference from an earlier call takes on the new mask. Mask
// 5 (bits 0 and 2) admits polygons flagged 1 or 4, which are areas 0 and 2; -1 becomes 0xffff and
// admits all 16.
const dtQueryFilter& NavMeshState::Filter(int areaMask) {
    filter.setIncludeFlags(static_cast<unsigned short>(uint32_t(areaMask) & 0xffffu));
    filter.setExcludeFlags(0);
    return filter;
}

// `nearest` is written only on success. Detour reports success with a zero ref when the search box
// holds no matching polygon, hence the extra test on `ref`.
bool NavMeshState::Nearest(const Vector3& point, const Vector3& halfExtents, int areaMask, dtPolyRef& ref, Vector3& nearest) {
    ref = 0;
    if (!query || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    float p[3] = {point.x, point.y, point.z}, e[3] = {halfExtents.x, halfExtents.y, halfExtents.z}, out[3];
    if (dtStatusFailed(query->findNearestPoly(p, e, &Filter(areaMask), &ref, out)) || !ref) return false;
    nearest = {out[0], out[1], out[2]};
    return true;
}

// Reads the surface height from the polygon's detail triangles. Detour fails when the point lies
// outside the polygon seen from above, and the caller's fallback then stands.
float NavMeshState::HeightAt(dtPolyRef ref, const Vector3& p, float fallback) {
    float pos[3] = {p.x, p.y, p.z}, h = fallback;
    if (!query || dtStatusFailed(query->getPolyHeight(ref, pos, &h))) return fallback;
    return h;
}

// Walks straight from `start` toward `end` polygon by polygon, as Detour's ray cast does, but
// visits each polygon at most once: Detour's walk has no bound, and a shipped mesh whose
// polygons overlap could keep it circling. True when blocked; `t` is how far along it got
// (FLT_MAX when the end lies inside the last polygon), `last` the last polygon entered.
bool NavMeshState::Walk(dtPolyRef startRef, const float* start, const float* end, const dtQueryFilter& f, float& t,
                        float* normal, dtPolyRef& last) {
    // Needs a loaded mesh and a valid start polygon, since refs are looked up unchecked below.
    // Only x and z steer the walk; heights play no part.
    t = 0;
    last = startRef;
    normal[0] = normal[1] = normal[2] = 0;
    float verts[DT_VERTS_PER_POLYGON * 3];
    dtPolyRef cur = startRef;
    // Counts steps rather than remembering polygons: with 10 polygons it takes at most 11 steps,
    // and a walk that uses them up must have entered some polygon twice.
    for (int visits = 0; cur && visits <= maxPolys; ++visits) {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        mesh->getTileAndPolyByRefUnsafe(cur, &tile, &poly);
        int nv = poly->vertCount;
        for (int i = 0; i < nv; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
        float tmin, tmax;
        int segMin, segMax;
        // A miss leaves `t` and `last` as the previous polygon set them, so the caller still gets
        // the farthest point reached.
        if (!dtIntersectSegmentPoly2D(start, end, verts, nv, tmin, tmax, segMin, segMax)) return true;
        t = std::max(t, tmax);
        last = cur;
        // segMax is the edge through which the line leaves the polygon, and -1 means that it ends
        // inside.
        if (segMax == -1) {
            t = FLT_MAX;
            return false;
        }
        dtPolyRef next = 0;
        for (unsigned i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next) {
            const dtLink& link = tile->links[i];
            if (link.edge != segMax || link.side != 0xff) continue;  // one tile: inner links only
            const dtMeshTile* nextTile = nullptr;
            const dtPoly* nextPoly = nullptr;
            mesh->getTileAndPolyByRefUnsafe(link.ref, &nextTile, &nextPoly);
            // The filter's rule (Detour keeps its own passFilter out of the library's exports).
            bool passes = (nextPoly->flags & f.getIncludeFlags()) && !(nextPoly->flags & f.getExcludeFlags());
            if (nextPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION || !passes) continue;
            next = link.ref;
            break;
        }
        if (!next) {
            // No passable neighbour lies behind this edge. Turning the edge by a right angle gives
            // a level normal that points back into the polygon: an edge from (0,0,0) to (0,0,2)
            // yields (1,0,0).
            const float* a = &verts[segMax * 3];
            const float* b = &verts[((segMax + 1) % nv) * 3];
            normal[0] = b[2] - a[2];
            normal[2] = -(b[0] - a[0]);
            dtVnormalize(normal);
            return true;
        }
        cur = next;
    }
    return true;  // circled round: as good as blocked
}

// ---- paths -------------------------------------------------------------------------------

int NavMeshPath::GetCornersNonAlloc(Vector3* out, int capacity) const {
    int n = std::min<int>(capacity, int(corners.size()));
    std::copy_n(corners.begin(), std::max(0, n), out);
    return std::max(0, n);
}

// Works in two stages: findPath gives the chain of polygons, then findStraightPath pulls a line
// taut through it to get the corners. Clearing first means that each failed return leaves the path
// empty and PathInvalid.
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
    // The second test catches a chain cut short by the buffer size, which Detour reports
    // differently from a target it could not reach.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || s.polys[count - 1] != endRef;
    if (partial) {
        float closest[3];
        // The straight path must end in the chain's last polygon, so for a partial path the target
        // moves to that polygon's closest point.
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
    // Written as a negation so that NaN is refused along with negative distances.
    if (!(maxDistance >= 0)) return false;
    // Keeps the search box finite for an infinite maxDistance; the distance test below still uses
    // the caller's value.
    float d = std::min(maxDistance, 1e6f);
    NavMeshState& s = NavMeshState::Get();
    dtPolyRef ref;
    Vector3 nearest;
    if (!s.Nearest(point, Vector3(d), areaMask, ref, nearest)) return false;
    float distance = glm::length(nearest - point);
    // The search box reaches farther at its corners than maxDistance: with a limit of 4, a point
    // off by (3,0,3) is inside the box but 4.24 away.
    if (distance > maxDistance) return false;
    unsigned char area = 0;
    s.mesh->getPolyArea(ref, &area);
    hit.position = nearest;
    // Straight up whatever the slope of the surface.
    hit.normal = {0, 1, 0};
    hit.distance = distance;
    // Area 3 gives mask 8. The bound keeps the shift within the integer's width.
    hit.mask = area < 32 ? int(1u << area) : 0;
    hit.hit = true;
    return true;
}

// Snaps only the source to the mesh. The target may lie anywhere finite, as the walk runs toward
// it and stops at the first closed edge.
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
    float a[3] = {start.x, start.y, start.z}, b[3] = {target.x, target.y, target.z}, t = 0, normal[3];
    dtPolyRef last;
    bool blocked = s.Walk(startRef, a, b, s.Filter(areaMask), t, normal, last);
    // Walk's `t` is a fraction of the way: from x 0 to x 10, a block at 0.4 stops at x 4. An
    // unblocked walk returns FLT_MAX, so 1 is used instead.
    float f = blocked ? std::min(t, 1.0f) : 1;
    Vector3 at = start + (target - start) * f;
    // The straight line between the ends can pass above or below the ground, so the height comes
    // from the last polygon entered.
    at.y = s.HeightAt(last, at, at.y);
    hit.position = at;
    hit.normal = {normal[0], normal[1], normal[2]};
    hit.distance = glm::length(at - start);
    hit.hit = blocked;
    return blocked;
}

// ---- loading -----------------------------------------------------------------------------

bool NavMesh::Load(const std::string& bytes, std::string& error) {
    NavMeshState& s = NavMeshState::Get();
    // Comes before the check, so a refused load also drops the old mesh and changes the
    // generation.
    s.Reset();
    const unsigned char* tile;
    size_t size;
    if (!NavMeshData::Check(bytes, tile, size, error)) return false;
    // Must come from dtAlloc: DT_TILE_FREE_DATA hands the block to the mesh, which releases it
    // with dtFree.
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
    // 4096 limits the nodes of one search; a search that runs out can end in a partial path.
    if (!query || dtStatusFailed(query->init(mesh, 4096))) {
        if (query) dtFreeNavMeshQuery(query);
        // The mesh owns `data` by now and frees it too, so a separate dtFree here would free it
        // twice.
        dtFreeNavMesh(mesh);
        error = "navigation mesh: cannot start queries";
        return false;
    }
    // Set together and only after both succeeded, since some callers test the query and others the
    // mesh. The polygon count becomes the step limit in Walk.
    s.mesh = mesh;
    s.query = query;
    s.maxPolys = reinterpret_cast<const dtMeshHeader*>(tile)->polyCount;
    return true;
}

void NavMesh::Clear() { NavMeshState::Get().Reset(); }

namespace {

// A scene's navigation mesh is in place before its objects (their agents) wake.
void ActivateSceneNavMesh(const std::string& sceneName, const SceneDesc& scene) {
    // A scene without a mesh clears the state, or its agents would walk on the previous scene's
    // mesh.
    if (scene.navMesh.empty()) {
        NavMesh::Clear();
    } else if (std::string error; !NavMesh::Load(scene.navMesh, error)) {
        Log::Error("scene \"" + sceneName + "\": " + error + "; the scene has no navigation mesh");
    }
}

// Exists for its initializer, which registers the hook during static initialization.
const bool kActivatesSceneNavMesh = AddSceneActivationHook(ActivateSceneNavMesh);

}  // namespace
bool NavMesh::loaded() { return NavMeshState::Get().mesh != nullptr; }
uint64_t NavMesh::generation() { return NavMeshState::Get().generation; }

// Corners are not shared between triangles: each triangle appends three vertices, so the indices
// simply run 0, 1, 2, 3 and on.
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
            // Off-mesh connections are links without a surface and have no triangles to list.
            if (p.getType() != DT_POLYTYPE_GROUND) continue;
            const dtPolyDetail& d = tile->detailMeshes[i];
            for (int t = 0; t < d.triCount; ++t) {
                // Detail triangles take four bytes each: three corner indices and a byte of edge
                // flags.
                const unsigned char* tri = &tile->detailTris[(d.triBase + t) * 4];
                for (int k = 0; k < 3; ++k) {
                    // Indices below vertCount name the polygon's own corners, the rest its extra
                    // detail vertices: with 4 corners, index 5 is the detail vertex at vertBase +
                    // 1.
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
