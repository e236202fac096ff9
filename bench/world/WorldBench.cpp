// Navigation costs the game pays every frame: 1,000 actors following paths on one mesh (the
// frame against its 2 ms budget), and path queries through NavMesh against Detour called
// directly on the same mesh and the same pairs of points.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/nav/NavMeshBuilder.h"
#include "orvel/nav/NavMeshData.h"
#include "shell/world/MoveCtrl.h"

namespace {

constexpr int kTiles = 40;      // a 40 × 40 grid of 2-unit floor tiles, some missing
constexpr float kTile = 2;

// A field of floor with holes: paths must go round them.
std::string FieldMesh() {
    orvel::NavMeshSource src;
    src.settings.cellSize = 0.3f;
    src.settings.agentRadius = 0.4f;
    // The fixed seed gives the same holes on every run, so the figures of different runs are for
    // the same mesh.
    std::mt19937 rng(7);
    for (int x = 0; x < kTiles; ++x)
        for (int z = 0; z < kTiles; ++z) {
            // Candidates are every fourth tile both ways, 10 x 10 = 100 of them, and about two in
            // three are left out. Three tiles of floor lie between neighbouring candidates, so no
            // holes join up and cut the field apart.
            if (x % 4 == 2 && z % 4 == 2 && rng() % 3) continue;  // a hole
            // Tiles share no vertices: each adds its own four, and base is the index of the first.
            int base = int(src.vertices.size());
            float x0 = x * kTile, z0 = z * kTile, x1 = x0 + kTile, z1 = z0 + kTile;
            src.vertices.insert(src.vertices.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
            // Both triangles are wound so that their normal points up (+y); keep this order when
            // changing the corners.
            src.triangles.insert(src.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    std::string bytes, error;
    if (!orvel::BuildNavMesh(src, bytes, error)) throw std::runtime_error(error);
    return bytes;
}

// Stays one unit inside the outer edge: 1 to 79 on a field of 80. The point may still fall in a
// hole.
orvel::Vector3 RandomPoint(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(1, kTiles * kTile - 1);
    return {d(rng), 0, d(rng)};
}

void AgentsBench(const std::string& mesh) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);
    std::string error;
    if (!orvel::NavMesh::Load(mesh, error)) throw std::runtime_error(error);
    constexpr int kAgents = 1000;
    std::mt19937 rng(11);
    std::vector<MoveCtrl*> actors;
    for (int i = 0; i < kAgents; ++i) {
        auto* go = orvel::GameObject::Create("Actor");
        go->transform().SetPosition(RandomPoint(rng));
        go->AddComponent<orvel::NavMeshAgent>()->speed = 3.5f;
        auto* move = go->AddComponent<MoveCtrl>();
        move->objId = i;
        actors.push_back(move);
    }
    // Whatever the first frame does for 1,000 new objects stays out of the samples.
    engine.Step();
    // An actor whose MoveCtrl is still enabled is on its way and is left alone; the others get a
    // new random target from where they stand.
    auto moveAll = [&] {
        for (auto* m : actors)
            if (!m->enabled()) m->MoveTo(RandomPoint(rng), m->transform().position());
    };
    moveAll();
    int runs = bench::Runs(31), frames = 10;
    std::vector<double> samples;
    for (int r = 0; r < runs; ++r) {
        moveAll();  // those that arrived walk on (not timed)
        double start = bench::Now();
        for (int f = 0; f < frames; ++f) engine.Step();
        // One sample is the mean of 10 frames, so a single slow frame counts for a tenth of its
        // excess.
        samples.push_back((bench::Now() - start) / frames);
    }
    // Counted after the last timed frame, so actors that arrived during the last run are not
    // included.
    int moving = 0;
    for (auto* m : actors) moving += m->enabled();
    // The limit is a ratio to the 2 ms figure: a median of 0.0015 s is reported as 1.5 ms, or 0.75
    // of the budget.
    bench::Report("world.agents.frame", {bench::Median(samples) * 1e3, "ms"}, bench::Figure{2, "ms"}, bench::AtMost(1),
                  bench::Conditions()
                      .Add("agents", kAgents)
                      .Add("moving", moving)
                      .Add("reference", "frame_budget")
                      .Add("runs", runs)
                      .Spread(bench::SpreadPercent(samples)));
}

// The reference: Detour's own calls for a path between two points, as NavMesh makes them.
struct DirectDetour {
    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtQueryFilter filter;
    // Both buffers are allocated once and reused by each query, which keeps allocation out of the
    // timing; a corner takes three floats.
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(orvel::NavMesh::kMaxPathPolygons);
    std::vector<float> straight = std::vector<float>(orvel::NavMesh::kMaxPathPolygons * 3);

    explicit DirectDetour(const std::string& bytes) {
        size_t size = bytes.size() - orvel::NavMeshData::kHeaderBytes;
        // The tile data follows the NavMeshData header. It is copied into memory from dtAlloc
        // because DT_TILE_FREE_DATA hands it to the mesh, which frees it with Detour's own
        // allocator.
        auto* data = static_cast<unsigned char*>(dtAlloc(int(size), DT_ALLOC_PERM));
        std::memcpy(data, bytes.data() + orvel::NavMeshData::kHeaderBytes, size);
        if (dtStatusFailed(mesh->init(data, int(size), DT_TILE_FREE_DATA)) || dtStatusFailed(query->init(mesh, 4096)))
            throw std::runtime_error("Detour refused the mesh");
    }
    ~DirectDetour() {
        // The query refers to the mesh, so it goes first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    int Path(const orvel::Vector3& a, const orvel::Vector3& b) {
        // The search box reaches 2 units sideways and 4 up and down. From the middle of a hole the
        // floor starts about 1.4 units away (1 plus the agent radius of 0.4), so such a point
        // still finds a polygon.
        float ext[3] = {2, 4, 2}, pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, na[3], nb[3];
        dtPolyRef ra = 0, rb = 0;
        query->findNearestPoly(pa, ext, &filter, &ra, na);
        query->findNearestPoly(pb, ext, &filter, &rb, nb);
        // A pair without a path adds no corners, the same as a failed CalculatePath on the other
        // side.
        if (!ra || !rb) return 0;
        int count = 0, corners = 0;
        query->findPath(ra, rb, na, nb, &filter, polys.data(), &count, orvel::NavMesh::kMaxPathPolygons);
        if (!count) return 0;
        query->findStraightPath(na, nb, polys.data(), count, straight.data(), nullptr, nullptr, &corners,
                                orvel::NavMesh::kMaxPathPolygons);
        return corners;
    }
};

void PathQueryBench(const std::string& mesh) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);
    std::string error;
    if (!orvel::NavMesh::Load(mesh, error)) throw std::runtime_error(error);
    DirectDetour direct(mesh);
    std::mt19937 rng(5);
    std::vector<std::pair<orvel::Vector3, orvel::Vector3>> pairs;
    // Drawn before the timing starts, so both sides answer the same 200 questions.
    for (int i = 0; i < 200; ++i) pairs.emplace_back(RandomPoint(rng), RandomPoint(rng));
    orvel::NavMeshPath path;
    int oursCorners = 0, theirCorners = 0;
    bench::Timing t = bench::Compare(
        bench::Runs(15),
        [&] {
            // Reset on each run, so the total left at the end is that of one run.
            oursCorners = 0;
            for (auto& [a, b] : pairs)
                if (orvel::NavMesh::CalculatePath(a, b, orvel::NavMesh::AllAreas, path)) oursCorners += int(path.corners.size());
        },
        [&] {
            theirCorners = 0;
            for (auto& [a, b] : pairs) theirCorners += direct.Path(a, b);
        });
    // Compares only the total corner counts over all pairs.
    if (oursCorners != theirCorners) std::fprintf(stderr, "world.path: the two sides found different paths\n");
    double n = double(pairs.size());
    bench::Report("world.path", t, bench::Rate(n, "paths/s"), bench::AtLeast(0.8),
                  bench::Conditions().Add("pairs", pairs.size()).Add("mesh", "80x80_with_holes"));
}

}  // namespace

int main() {
    bench::StayOnOneCore();
    orvel::Log::SetConsoleEnabled(false);
    // Built once, so both benchmarks walk the same field; each loads it into an engine of its own,
    // which is gone before the next begins.
    std::string mesh = FieldMesh();
    AgentsBench(mesh);
    PathQueryBench(mesh);
    return 0;
}
