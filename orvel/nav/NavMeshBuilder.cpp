/*
 * Turns triangles with areas and agent settings into a single Detour tile in the shipped form. The
 * source may be parsed from JSON or filled in by code; both ways pass the same checks before
 * Recast sees it. The build then runs in a fixed order: voxels, filtered spans, regions, contours,
 * polygons, detail heights, tile. Each stage reads the one before it, and a failure at any stage
 * returns false with a reason.
 */
#include "orvel/nav/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "orvel/OutsideJson.h"
#include "orvel/nav/NavMeshData.h"

namespace orvel {
namespace {

// Puts Recast's matching free function into the pointer's type, so the many early returns of the
// build release whatever was allocated so far.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using Compact = std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using Contours = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using Detail = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Returns false so that callers can set the reason and leave in one statement.
bool Fail(std::string& error, const std::string& why) {
    error = "navigation mesh build: " + why;
    return false;
}

// Runs at the end of parsing and again at the start of the build, because a source can reach the
// build without being parsed. Later code leans on it: at least one triangle with indices in range
// also proves that there is at least one vertex.
bool CheckSource(const NavMeshSource& s, std::string& error) {
    if (s.triangles.empty() || s.triangles.size() % 3) return Fail(error, "triangles must be index triples (at least one)");
    if (s.triangles.size() / 3 > NavMeshSource::kMaxTriangles) return Fail(error, "too many triangles");
    if (!s.areas.empty() && s.areas.size() != s.triangles.size() / 3) return Fail(error, "areas must give one area per triangle");
    for (auto& v : s.vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Fail(error, "a vertex is not a finite number");
    for (int i : s.triangles)
        if (i < 0 || size_t(i) >= s.vertices.size()) return Fail(error, "a triangle names vertex " + std::to_string(i) + " of " + std::to_string(s.vertices.size()));
    for (int a : s.areas)
        if (a < 0 || a >= 16) return Fail(error, "areas must be 0..15");
    const NavMeshSettings& c = s.settings;
    for (float f : {c.cellSize, c.cellHeight, c.agentHeight, c.detailSampleDistance})
        if (!std::isfinite(f) || f <= 0) return Fail(error, "cell sizes, agent height and detail sampling must be above 0");
    for (float f : {c.agentRadius, c.agentMaxClimb, c.regionMinSize, c.regionMergeSize, c.edgeMaxLength, c.edgeMaxError, c.detailSampleMaxError})
        if (!std::isfinite(f) || f < 0) return Fail(error, "agent and region settings must be at least 0");
    // The negated form also refuses NaN, which would pass a plain "too small or too large" test.
    if (!(c.agentMaxSlope >= 0 && c.agentMaxSlope < 90)) return Fail(error, "agentMaxSlope must be 0..90 degrees");
    // Settings counted in cells become Recast's integers: each must fit before it is converted.
    // Erosion keeps twice the radius in a byte; region areas are the squares of their sides.
    const struct {
        const char* name;
        double cells;
        double max;
        const char* unit;
    } limits[] = {
        {"agentHeight", double(c.agentHeight) / c.cellHeight, 65535, "cellHeight"},
        {"agentMaxClimb", double(c.agentMaxClimb) / c.cellHeight, 65535, "cellHeight"},
        {"agentRadius", double(c.agentRadius) / c.cellSize, 127, "cellSize"},
        {"edgeMaxLength", double(c.edgeMaxLength) / c.cellSize, 65535, "cellSize"},
        {"regionMinSize", c.regionMinSize, NavMeshSource::kMaxCells, nullptr},
        {"regionMergeSize", c.regionMergeSize, NavMeshSource::kMaxCells, nullptr},
        {"edgeMaxError", c.edgeMaxError, 65535, nullptr},
        {"detailSampleDistance", c.detailSampleDistance, 65535, nullptr},
        {"detailSampleMaxError", c.detailSampleMaxError, 65535, nullptr},
    };
    // A radius of 0.6 with a cellSize of 0.004 is 150 cells, over the limit of 127, and the
    // message advises raising cellSize. Where no unit is given, the setting is compared as it
    // stands and the message offers no advice.
    for (auto& l : limits)
        if (!(l.cells <= l.max))
            return Fail(error, std::string("setting \"") + l.name + "\" is more than " + std::to_string(int(l.max)) + " cells" +
                                   (l.unit ? std::string(" of ") + l.unit + "; raise " + l.unit : std::string()));
    return true;
}

}  // namespace

// Resets `out` first, so settings that the text leaves out keep their defaults. After a failure
// `out` may be partly filled and should not be used.
bool ParseNavMeshSource(std::string_view text, NavMeshSource& out, std::string& error) {
    using nlohmann::json;
    out = NavMeshSource{};
    std::string syntax;
    json doc = ParseOutsideJson<json>(text, syntax);
    if (doc.is_discarded()) return Fail(error, "the source is not readable JSON: " + syntax);
    if (!doc.is_object()) return Fail(error, "the source is not a JSON object");
    // Unknown keys are errors, so a misspelled "area" is reported instead of silently building
    // with the default area.
    for (auto& [key, value] : doc.items())
        if (key != "vertices" && key != "triangles" && key != "areas" && key != "settings")
            return Fail(error, "unknown key \"" + key + "\"");
    // Reads one list of triples and passes each to `add`, which may refuse it after setting the
    // error itself. A missing key becomes a null value and fails the list test, which makes
    // vertices and triangles required, while areas and settings are optional.
    auto triples = [&](const char* key, auto&& add) {
        const json& list = doc.contains(key) ? doc[key] : json();
        if (!list.is_array()) return Fail(error, std::string("\"") + key + "\" must be a list of triples");
        for (const json& t : list) {
            if (!t.is_array() || t.size() != 3 || !t[0].is_number() || !t[1].is_number() || !t[2].is_number())
                return Fail(error, std::string("\"") + key + "\" must be a list of three numbers each");
            if (!add(t)) return false;
        }
        return true;
    };
    if (!triples("vertices", [&](const json& t) {
            out.vertices.push_back({t[0].get<float>(), t[1].get<float>(), t[2].get<float>()});
            return true;
        }))
        return false;
    if (!triples("triangles", [&](const json& t) {
            for (auto& i : t)
                if (!i.is_number_integer()) return Fail(error, "triangle indices must be whole numbers");
            // Clamps before narrowing, since a large index could otherwise wrap round to a valid
            // one. Negative values become -1, which the range check refuses.
            for (auto& i : t) out.triangles.push_back(int(std::clamp<int64_t>(i.get<int64_t>(), -1, INT32_MAX)));
            return true;
        }))
        return false;
    if (doc.contains("areas")) {
        if (!doc["areas"].is_array()) return Fail(error, "\"areas\" must be a list of whole numbers");
        for (auto& a : doc["areas"]) {
            if (!a.is_number_integer()) return Fail(error, "\"areas\" must be a list of whole numbers");
            // The same guard for areas: 4294967298 would narrow to 2, a valid area, but is clamped
            // to 1000 and refused later.
            out.areas.push_back(int(std::clamp<int64_t>(a.get<int64_t>(), -1, 1000)));
        }
    }
    if (doc.contains("settings")) {
        const json& s = doc["settings"];
        if (!s.is_object()) return Fail(error, "\"settings\" must be an object");
        NavMeshSettings& c = out.settings;
        // Maps each JSON name to its field, so a new setting needs an entry here to be accepted,
        // and a range test in CheckSource.
        const std::pair<const char*, float*> keys[] = {
            {"cellSize", &c.cellSize}, {"cellHeight", &c.cellHeight}, {"agentRadius", &c.agentRadius},
            {"agentHeight", &c.agentHeight}, {"agentMaxClimb", &c.agentMaxClimb}, {"agentMaxSlope", &c.agentMaxSlope},
            {"regionMinSize", &c.regionMinSize}, {"regionMergeSize", &c.regionMergeSize},
            {"edgeMaxLength", &c.edgeMaxLength}, {"edgeMaxError", &c.edgeMaxError},
            {"detailSampleDistance", &c.detailSampleDistance}, {"detailSampleMaxError", &c.detailSampleMaxError}};
        for (auto& [key, value] : s.items()) {
            float* field = nullptr;
            for (auto& [name, f] : keys)
                if (key == name) field = f;
            if (!field) return Fail(error, "unknown setting \"" + key + "\"");
            if (!value.is_number()) return Fail(error, "setting \"" + key + "\" must be a number");
            *field = value.get<float>();
        }
    }
    return CheckSource(out, error);
}

// Writes `out` only as its last step, so a failed build leaves the caller's string as it was.
bool BuildNavMesh(const NavMeshSource& source, std::string& out, std::string& error) {
    if (!CheckSource(source, error)) return false;
    const NavMeshSettings& s = source.settings;
    // False turns off Recast's logging and timers; failures are reported through `error` instead.
    rcContext ctx(false);
    // Recast reads the vertices as one run of floats, which holds only while Vector3 is three
    // floats without padding; the assertion below stops the build otherwise.
    const float* verts = &source.vertices[0].x;
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    int nv = int(source.vertices.size()), nt = int(source.triangles.size() / 3);

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Rounds against the agent: height and radius up, climb down. With cells 0.2 high and 0.3
    // wide, height 1.9 becomes 10 cells, climb 0.5 becomes 2 and radius 0.5 becomes 2, so the mesh
    // does not promise room or steps that the agent lacks.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings are side lengths in cells and Recast wants areas, so 8 becomes 64 cells.
    cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = int(s.regionMergeSize * s.regionMergeSize);
    // Must not exceed Detour's own limit, which also sizes the vertex buffer in
    // NavMeshState::Walk.
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // Zero switches off height sampling inside polygons. Otherwise cells become world units: 6
    // cells of 0.3 sample every 1.8 units.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    // Headroom above the highest floor, so the top surface has its walkable height.
    cfg.bmax[1] += s.agentHeight;
    float width = (cfg.bmax[0] - cfg.bmin[0]) / cfg.cs, depth = (cfg.bmax[2] - cfg.bmin[2]) / cfg.cs;
    // Checked as floats before Recast converts the sizes to integers, because a huge span would
    // overflow there. The negation also catches a width that is not a number.
    if (!(width <= NavMeshSource::kMaxCells && depth <= NavMeshSource::kMaxCells) ||
        (cfg.bmax[1] - cfg.bmin[1]) / cfg.ch > 65535)
        return Fail(error, "the geometry spans more than " + std::to_string(NavMeshSource::kMaxCells) + " cells; raise cellSize");
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Recast rounds to the nearest cell, so geometry 0.1 wide with cells of 0.3 gets a width of 0.
    if (cfg.width < 1 || cfg.height < 1) return Fail(error, "the geometry has no extent");

    Heightfield solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return Fail(error, "out of memory (height field)");
    // Marking sets only triangles within the slope limit; steeper or downward ones stay 0 and
    // never become walkable. A walkable triangle of area 3 is then stored as 4.
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, source.triangles.data(), nt, areas.data());
    // Recast's area 0 means "not walkable": area a of the content is Recast's a + 1.
    for (int t = 0; t < nt; ++t)
        if (areas[size_t(t)]) areas[size_t(t)] = static_cast<unsigned char>(1 + (source.areas.empty() ? 0 : source.areas[size_t(t)]));
    if (!rcRasterizeTriangles(&ctx, verts, nv, source.triangles.data(), areas.data(), nt, *solid, cfg.walkableClimb))
        return Fail(error, "rasterizing failed");
    // The first filter can make low obstacles such as kerbs walkable again, so it runs before the
    // two that remove ledges and spans with too little headroom; those then judge the restored
    // spans as well.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Compact chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return Fail(error, "out of memory (compact height field)");
    // The compact field replaces the voxels from here on, so their memory is released early. The
    // compact field itself must stay until the detail mesh has read its heights.
    solid.reset();
    // Erosion pulls the surface back from walls by the agent's radius, which lets queries treat
    // the agent as a point. It has to precede the distance field, from which the regions are
    // grown.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return Fail(error, "building regions failed");

    Contours cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return Fail(error, "building contours failed");
    PolyMesh pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return Fail(error, "building polygons failed");
    Detail dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return Fail(error, "building the detail mesh failed");
    // An empty result is not an error to Recast, so it is caught here, where a helpful reason can
    // be given.
    if (pmesh->npolys == 0) return Fail(error, "no walkable surface (check that triangles face up and agents fit)");
    // Detour indexes a tile's vertices with 16 bits and refuses this many.
    if (pmesh->nverts >= 0xffff) return Fail(error, "too many vertices for one tile; raise cellSize");

    // Detour areas are the content's; each polygon's flags hold its area bit for the filter.
    for (int i = 0; i < pmesh->npolys; ++i) {
        // Undoes the shift made before rasterizing: a stored 4 becomes area 3 again and gets flag
        // 8, the bit that NavMeshState::Filter selects for a mask with bit 3.
        int area = pmesh->areas[i] - 1;
        if (area < 0 || area >= 16) area = 0;
        pmesh->areas[i] = static_cast<unsigned char>(area);
        pmesh->flags[i] = static_cast<unsigned short>(1u << area);
    }

    // Holds pointers into pmesh and dmesh, so both must live until the tile is created. The tile
    // position stays 0, as there is just one tile, and Walk relies on that by following inner
    // links only.
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts given to Recast above.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The bounding-volume tree lets box searches such as findNearestPoly skip most polygons.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return Fail(error, "Detour could not lay out the tile");
    // Wrap comes before the free because it reads the tile. Detour allocated the block, so it goes
    // back through dtFree.
    out = NavMeshData::Wrap(data, size_t(size));
    dtFree(data);
    return true;
}

}  // namespace orvel
