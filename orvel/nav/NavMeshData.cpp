/*
 * Puts the file header in front of a Detour tile, and verifies such bytes before they are used.
 * Check tests the file header and passes the rest to CheckTile, which goes from the tile's header
 * to its counts, then its total length, then the contents of its arrays. That order must stay,
 * since each step reads memory or uses indices that the steps before it have proved valid. Nothing
 * is copied while checking: the tile handed back lies inside the caller's bytes.
 */
#include "orvel/nav/NavMeshData.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>

namespace orvel {
namespace {

// About four million. It also keeps the arithmetic small: two counts added as ints, or multiplied
// by an element size as size_t, cannot overflow.
constexpr int kMaxCount = 1 << 22;
// Worlds fit in a million units; beyond that Detour's squared distances overflow to infinity
// and its nearest-point search finds no edge at all.
constexpr float kMaxCoordinate = 1e6f;
constexpr float kMargin = 1;  // how far vertices may lie outside the tile's bounds

// `count` is in points of three floats. The test is negated so that NaN, for which both
// comparisons are false, counts as outside.
bool Within(const float* v, size_t count, const float* lo, const float* hi, float margin) {
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            if (!(v[3 * i + k] >= lo[k] - margin && v[3 * i + k] <= hi[k] + margin)) return false;
    return true;
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

bool Finite(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The tile's arrays as Detour lays them out after the header.
struct Layout {
    // These point into the tile's own bytes and live no longer than they do. They may be followed
    // only after `total` has been found equal to the tile's real size.
    const float* verts;
    const dtPoly* polys;
    const dtPolyDetail* details;
    const float* detailVerts;
    const unsigned char* detailTris;
    const dtBVNode* nodes;
    const dtOffMeshConnection* cons;
    size_t total;
};

// Computes addresses from the header's counts without reading the arrays. The order and the
// padding must match Detour's own, and the counts must already be known not to be negative, since
// the casts to size_t would make them huge.
Layout LayOut(const unsigned char* base, const dtMeshHeader& h) {
    Layout l{};
    size_t at = Align4(sizeof(dtMeshHeader));
    l.verts = reinterpret_cast<const float*>(base + at);
    at += Align4(sizeof(float) * 3 * size_t(h.vertCount));
    l.polys = reinterpret_cast<const dtPoly*>(base + at);
    at += Align4(sizeof(dtPoly) * size_t(h.polyCount));
    // Links get no pointer because Detour fills them in when the tile is added, but their room
    // counts towards the offsets that follow.
    at += Align4(sizeof(dtLink) * size_t(h.maxLinkCount));
    l.details = reinterpret_cast<const dtPolyDetail*>(base + at);
    at += Align4(sizeof(dtPolyDetail) * size_t(h.detailMeshCount));
    l.detailVerts = reinterpret_cast<const float*>(base + at);
    at += Align4(sizeof(float) * 3 * size_t(h.detailVertCount));
    l.detailTris = base + at;
    // Four bytes per triangle: three vertex numbers and one byte of edge flags.
    at += Align4(4 * size_t(h.detailTriCount));
    l.nodes = reinterpret_cast<const dtBVNode*>(base + at);
    at += Align4(sizeof(dtBVNode) * size_t(h.bvNodeCount));
    l.cons = reinterpret_cast<const dtOffMeshConnection*>(base + at);
    at += Align4(sizeof(dtOffMeshConnection) * size_t(h.offMeshConCount));
    l.total = at;
    return l;
}

bool Fail(std::string& error, const std::string& why) {
    error = "navigation mesh: " + why;
    return false;
}

// Returns at the first broken rule, with `error` naming it. Later checks lean on earlier ones, so
// a new check belongs after those that cover what it reads.
bool CheckTile(const unsigned char* data, size_t size, std::string& error) {
    if (size < sizeof(dtMeshHeader)) return Fail(error, "truncated header");
    // The header and arrays are read in place through casts, so the address must suit their
    // alignment.
    if (reinterpret_cast<uintptr_t>(data) % alignof(dtMeshHeader)) return Fail(error, "misaligned tile");
    const auto& h = *reinterpret_cast<const dtMeshHeader*>(data);
    if (h.magic != DT_NAVMESH_MAGIC) return Fail(error, "not a Detour tile");
    if (h.version != DT_NAVMESH_VERSION) return Fail(error, "Detour tile version " + std::to_string(h.version) + " is not supported");
    if (h.x != 0 || h.y != 0 || h.layer != 0) return Fail(error, "only single-tile meshes are supported");
    for (int n : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                  h.bvNodeCount, h.offMeshConCount, h.offMeshBase})
        if (n < 0 || n > kMaxCount) return Fail(error, "a count is out of range");
    if (h.polyCount == 0 || h.vertCount < 3) return Fail(error, "no polygons");
    // Polygons name vertices and neighbours with 16-bit numbers, so larger counts could not be
    // addressed.
    if (h.polyCount >= 0xffff || h.vertCount >= 0xffff) return Fail(error, "too many polygons or vertices for one tile");
    // Off-mesh connections take the last polygon slots: with 10 ground polygons and 2 connections
    // the base is 10 and the count 12. The loop below tells the two kinds apart by index alone.
    if (h.offMeshBase + h.offMeshConCount != h.polyCount) return Fail(error, "off-mesh connections do not follow the polygons");
    // One detail mesh per ground polygon, which is what makes `l.details[i]` valid below for each
    // `i` under the base.
    if (h.detailMeshCount != h.offMeshBase) return Fail(error, "detail meshes do not match the polygons");
    // The extent must be positive along x and z, but a perfectly flat mesh, with equal heights, is
    // allowed.
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3) || !(h.bmax[0] > h.bmin[0]) || !(h.bmax[2] > h.bmin[2]) || h.bmax[1] < h.bmin[1])
        return Fail(error, "bad bounds");
    for (int k = 0; k < 3; ++k)
        if (std::abs(h.bmin[k]) > kMaxCoordinate || std::abs(h.bmax[k]) > kMaxCoordinate)
            return Fail(error, "bounds beyond a million units");
    if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor < 0 || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return Fail(error, "bad agent settings");
    Layout l = LayOut(data, h);
    // With the sizes equal, each array lies wholly inside the tile, and the loops below may index
    // up to the header's counts.
    if (l.total != size) return Fail(error, "tile length " + std::to_string(size) + " does not match its counts (" + std::to_string(l.total) + ")");

    if (!Within(l.verts, size_t(h.vertCount), h.bmin, h.bmax, kMargin) ||
        !Within(l.detailVerts, size_t(h.detailVertCount), h.bmin, h.bmax, kMargin))
        return Fail(error, "a vertex lies outside the tile's bounds (or is not a number)");
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& p = l.polys[i];
        bool offMesh = i >= h.offMeshBase;
        if (p.getType() != (offMesh ? DT_POLYTYPE_OFFMESH_CONNECTION : DT_POLYTYPE_GROUND))
            return Fail(error, "polygon " + std::to_string(i) + " has the wrong type");
        // Besides the shape of the polygon, this bounds the next loop: `verts` and `neis` have
        // room for DT_VERTS_PER_POLYGON entries.
        if (offMesh ? p.vertCount != 2 : (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON))
            return Fail(error, "polygon " + std::to_string(i) + " has " + std::to_string(p.vertCount) + " vertices");
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) return Fail(error, "polygon " + std::to_string(i) + " names a missing vertex");
            unsigned short nei = p.neis[j];
            // Neighbours are stored as index + 1, with 0 for none, so 5 means polygon 4. Values
            // with DT_EXT_LINK set mark a side towards another tile and hold no polygon index.
            if (nei && !(nei & DT_EXT_LINK) && nei - 1 >= h.polyCount)
                return Fail(error, "polygon " + std::to_string(i) + " names a missing neighbour");
        }
        if (offMesh) continue;
        const dtPolyDetail& d = l.details[i];
        // Detour's nearest-point search takes a ground polygon's detail triangles as given.
        if (d.triCount == 0) return Fail(error, "polygon " + std::to_string(i) + " has no detail triangles");
        // Widened to size_t before adding, because a 32-bit base near its maximum would wrap round
        // to a small sum and pass.
        if (size_t(d.vertBase) + d.vertCount > size_t(h.detailVertCount) || size_t(d.triBase) + d.triCount > size_t(h.detailTriCount))
            return Fail(error, "detail mesh " + std::to_string(i) + " lies outside the tile");
        bool outlined = false;
        for (unsigned t = 0; t < d.triCount; ++t) {
            const unsigned char* tri = l.detailTris + (size_t(d.triBase) + t) * 4;
            for (int k = 0; k < 3; ++k) {
                // Numbers below the polygon's vertex count mean its own corners, the rest its
                // extra detail vertices: with 4 corners and 2 extras, 0..5 are valid.
                if (tri[k] >= p.vertCount + d.vertCount) return Fail(error, "detail triangle of polygon " + std::to_string(i) + " names a missing vertex");
                outlined |= (dtGetDetailTriEdgeFlags(tri[3], k) & DT_DETAIL_EDGE_BOUNDARY) != 0;
            }
        }
        // ... and the closest point on its outline: a detail mesh with no outline edge has none.
        if (!outlined) return Fail(error, "polygon " + std::to_string(i) + " has no outline in its detail mesh");
    }
    for (int i = 0; i < h.bvNodeCount; ++i) {
        int n = l.nodes[i].i;
        // A node with a value of 0 or more is a leaf naming a polygon. A negative one is a jump:
        // -4 at node 3 leads to node 7, and landing exactly on the node count ends the walk.
        // INT32_MIN is refused first because it cannot be negated.
        if (n >= 0 ? n >= h.polyCount : (n == INT32_MIN || i + size_t(-n) > size_t(h.bvNodeCount)))
            return Fail(error, "bounding volume node " + std::to_string(i) + " points outside the tile");
    }
    for (int i = 0; i < h.offMeshConCount; ++i) {
        const dtOffMeshConnection& c = l.cons[i];
        // The radius is checked before it widens the margin for the two end points; an infinite
        // one would let them lie anywhere.
        if (c.poly < h.offMeshBase || c.poly >= h.polyCount || !std::isfinite(c.rad) || c.rad < 0 || c.rad > kMaxCoordinate ||
            !Within(c.pos, 2, h.bmin, h.bmax, kMargin + c.rad))
            return Fail(error, "off-mesh connection " + std::to_string(i) + " is broken");
    }
    return true;
}

}  // namespace

// The inverse of Check's header test. The version is written lowest byte first whatever the
// machine's byte order: version 1 gives the bytes 1, 0, 0, 0.
std::string NavMeshData::Wrap(const unsigned char* tile, size_t size) {
    std::string out(kMagic, 4);
    for (int i = 0; i < 4; ++i) out.push_back(char((kVersion >> (8 * i)) & 0xff));
    out.append(reinterpret_cast<const char*>(tile), size);
    return out;
}

// `tile` and `size` are set before the tile is verified, so they mean something only when the
// result is true.
bool NavMeshData::Check(std::string_view bytes, const unsigned char*& tile, size_t& size, std::string& error) {
    // The length comes first, so that neither the comparison nor the version loop reads past the
    // end.
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, 4) != 0) return Fail(error, "not a navigation mesh file");
    uint32_t version = 0;
    // Going through uint8_t stops a byte of 0x80 or more from being sign-extended over the higher
    // bits.
    for (int i = 0; i < 4; ++i) version |= uint32_t(uint8_t(bytes[4 + i])) << (8 * i);
    if (version != kVersion) return Fail(error, "format version " + std::to_string(version) + " is not supported");
    if (bytes.size() > kMaxBytes) return Fail(error, "larger than " + std::to_string(kMaxBytes >> 20) + " MiB");
    tile = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderBytes;
    size = bytes.size() - kHeaderBytes;
    return CheckTile(tile, size, error);
}

}  // namespace orvel
