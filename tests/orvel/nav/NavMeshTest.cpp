/*
 * Tests navigation from mesh building to walking agents. A test describes floors as a
 * NavMeshSource, has it built and loaded, and then asks the static NavMesh calls for paths,
 * samples and rays, or lets an agent walk while engine.Step() advances a fixed clock. The loaded
 * mesh is shared state that queries and agents both depend on, so loading comes first. Further
 * tests damage the built bytes or the source and expect a refusal with an error text, and the last
 * one ties meshes to the scenes of a bundle.
 */
#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <random>
#include <string>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Scene.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleWriter.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshAgent.h"
#include "orvel/nav/NavMeshData.h"
#include "tests/support/NavTestMesh.h"

using namespace orvel;

namespace {

EngineOptions Fixed(double dt = 0.1) {
    EngineOptions o;
    o.fixedDelta = dt;
    return o;
}

// An L of floor: [0,10]×[0,2] and [8,10]×[0,10]; going from one arm's end to the other's
// turns the inner corner near (8, 2).
NavMeshSource LShape() {
    auto src = test::FineSettings();
    test::AddFloor(src, 0, 0, 10, 2);
    // This arm starts at z = 2, where the first one ends, so the two meet along the edge from x =
    // 8 to x = 10 without overlapping.
    test::AddFloor(src, 8, 2, 10, 10);
    return src;
}

TEST(NavMesh, PathsTurnCornersAndEndWhereAsked) {
    Engine engine(Fixed());
    test::Load(LShape());
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({1, 0, 1}, {9, 0, 9}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Three is the least an L needs: the start, the bend and the end.
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_NEAR(path.corners.front().x, 1, 0.05);
    EXPECT_NEAR(path.corners.back().z, 9, 0.05);
    bool turned = false;
    // One corner inside a small window around (8, 2) is enough; the window leaves room for where
    // the builder puts the edge of the mesh.
    for (auto& c : path.corners) turned |= c.x > 7 && c.x < 8.5f && c.z > 1.5f && c.z < 2.5f;
    EXPECT_TRUE(turned) << "the path should hug the inner corner";

    Vector3 buffer[2];
    // The path has at least three corners, so a buffer of two shows that the copy stops at the
    // buffer's size and returns the number written.
    EXPECT_EQ(path.GetCornersNonAlloc(buffer, 2), 2);

    EXPECT_FALSE(NavMesh::CalculatePath({1, 0, 1}, {1, 0, 9}, NavMesh::AllAreas, path));  // target off the mesh
    // The same path object still held the corners of the successful call, so a failed call has to
    // empty it and reset its status.
    EXPECT_TRUE(path.corners.empty());
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_FALSE(NavMesh::CalculatePath({1, 50, 1}, {9, 0, 9}, NavMesh::AllAreas, path));  // source far above
}

TEST(NavMesh, SamplingAndRaysStayOnTheMesh) {
    Engine engine(Fixed());
    test::Load(LShape());
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({5, 3, 1}, hit, 5, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.y, 0, 0.15);
    EXPECT_NEAR(hit.distance, 3, 0.15);
    // The mask has one bit per area: area 0 gives 1 << 0 = 1, and area 3 in the next test gives 1
    // << 3 = 8.
    EXPECT_EQ(hit.mask, 1);
    // The floor is 3 below the point, so a search distance of 5 finds it and one of 2 does not.
    EXPECT_FALSE(NavMesh::SamplePosition({5, 3, 1}, hit, 2, NavMesh::AllAreas));
    // Both arms are 6 away from (2, 8), one ending at z = 2 and the other starting at x = 8, which
    // is beyond the search distance of 3.
    EXPECT_FALSE(NavMesh::SamplePosition({2, 0, 8}, hit, 3, NavMesh::AllAreas));  // inside the L's notch

    // Straight toward the notch: stopped at the first arm's far edge.
    EXPECT_TRUE(NavMesh::Raycast({2, 0, 1}, {2, 0, 20}, hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.z, 2, 0.3);
    EXPECT_NEAR(hit.position.x, 2, 0.05);
    // Along the arm: not blocked; the hit position is the target.
    EXPECT_FALSE(NavMesh::Raycast({1, 0, 1}, {6, 0, 1}, hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.x, 6, 0.05);
}

TEST(NavMesh, AreaMasksSelectPolygons) {
    Engine engine(Fixed());
    auto src = test::FineSettings();
    test::AddFloor(src, 0, 0, 4, 2, 0, 0);
    test::AddFloor(src, 4, 0, 8, 2, 0, 3);  // area 3
    test::Load(src);
    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({1, 0, 1}, {7, 0, 1}, NavMesh::AllAreas, path));
    // Bits 1 and 8 together allow areas 0 and 3, the two areas this mesh has, so the result must
    // match AllAreas.
    EXPECT_TRUE(NavMesh::CalculatePath({1, 0, 1}, {7, 0, 1}, 1 | 8, path));
    EXPECT_FALSE(NavMesh::CalculatePath({1, 0, 1}, {7, 0, 1}, 1, path));  // the target's area is excluded
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({7, 0, 1}, hit, 1, NavMesh::AllAreas));
    EXPECT_EQ(hit.mask, 8);
    EXPECT_TRUE(NavMesh::Raycast({1, 0, 1}, {7, 0, 1}, hit, 1));  // blocked where area 3 begins
    EXPECT_NEAR(hit.position.x, 4, 0.3);
}

TEST(NavMesh, LongPathsKeepEveryCorner) {
    Engine engine(Fixed());
    test::Load(test::Serpentine(60));
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({0.5f, 0, 0.5f}, {0.5f, 0, 59 * 2 + 0.5f}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The target lies at z = 59 * 2 + 0.5 = 118.5, past many turns. A corner list cut off at some
    // fixed size of 100 or less would fail here.
    EXPECT_GT(path.corners.size(), 100u);
}

TEST(NavMeshAgent, FollowsItsPathAtItsSpeedAndArrives) {
    Engine engine(Fixed(0.1));
    test::Load(LShape());
    auto* go = GameObject::Create("Walker");
    // The position is set before the component is added, so the agent finds the mesh within reach
    // at the moment it is created.
    go->transform().SetPosition({1, 0.3f, 1});  // near the mesh: placed onto it
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->speed = 2;
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_NEAR(go->transform().position().y, 0, 0.15);
    ASSERT_TRUE(agent->SetDestination({9, 0, 9}));
    float total = agent->remainingDistance();
    // The shortest way bends at (8, 2): from (1, 1) to the bend is the root of 50, about 7.07, and
    // from there to (9, 9) the same again, about 14.14 in all.
    EXPECT_GT(total, 14);
    engine.Step();
    // One step covers speed * fixedDelta = 2 * 0.1 = 0.2 units. The agent moves at full speed from
    // its first step, which the velocity check confirms.
    EXPECT_NEAR(agent->remainingDistance(), total - 0.2f, 0.01);
    EXPECT_GT(glm::length(agent->velocity()), 1.9f);

    Vector3 corners[3];
    int n = agent->GetCornersNonAlloc(corners, 3);
    EXPECT_EQ(n, 3);
    // The corner list starts at the agent's present position, not at the point where the path was
    // first asked for.
    EXPECT_EQ(corners[0], agent->nextPosition());

    agent->Stop();
    engine.Step();
    // Stop() holds the agent but keeps its path: after another step the remaining distance is the
    // same as before, and Resume() goes on from there.
    EXPECT_NEAR(agent->remainingDistance(), total - 0.2f, 0.01);
    agent->Resume();
    // Arrival drops the path, so hasPath() turning false is the sign to wait for. Without a path
    // the remaining distance is exactly 0.
    EXPECT_TRUE(engine.RunUntil([&] { return !agent->hasPath(); }, 200));
    EXPECT_NEAR(go->transform().position().x, 9, 0.05);
    EXPECT_NEAR(go->transform().position().z, 9, 0.05);
    EXPECT_EQ(agent->remainingDistance(), 0);

    // Moves slide along the mesh and never leave it.
    agent->Move({0, 0, 5});
    // From z = 9 a move of 5 would end at 14, but the floor stops at 10. The move below is held in
    // the same way by the arm's side at x = 8.
    EXPECT_LE(go->transform().position().z, 10.01f);
    agent->Move({-20, 0, 0});
    EXPECT_GE(go->transform().position().x, 7.99f);

    agent->SetEnabled(false);
    EXPECT_FALSE(agent->isOnNavMesh());
    NavMeshPath p;
    // The path itself is valid, so the refusal below can only come from the agent being disabled.
    ASSERT_TRUE(NavMesh::CalculatePath({9, 0, 9}, {1, 0, 1}, NavMesh::AllAreas, p));
    EXPECT_FALSE(agent->SetPath(p));  // a disabled agent takes no path
}

TEST(NavMeshAgent, IsOffTheMeshWhenFarFromItOrTheMeshIsGone) {
    Engine engine(Fixed());
    test::LoadFloor(10);
    auto* far = GameObject::Create("Far");
    far->transform().SetPosition({5, 40, 5});
    EXPECT_FALSE(far->AddComponent<NavMeshAgent>()->isOnNavMesh());
    auto* near = GameObject::Create("Near")->AddComponent<NavMeshAgent>();
    near->transform().SetPosition({5, 0, 5});
    // Warp() places the agent explicitly, so the check does not rest on where the object stood
    // when the component was added.
    near->Warp({5, 0, 5});
    EXPECT_TRUE(near->isOnNavMesh());
    NavMesh::Clear();
    // The agent outlives the mesh it stood on and has to notice that the mesh is gone.
    EXPECT_FALSE(near->isOnNavMesh());
}

// ---- hostile meshes ----------------------------------------------------------------------

TEST(NavMeshData, HostileMeshesFailWithAClearError) {
    Engine engine(Fixed());
    std::string good = test::Build(LShape());
    const size_t tile = NavMeshData::kHeaderBytes;
    auto header = [&](std::string& b) { return reinterpret_cast<dtMeshHeader*>(b.data() + tile); };
    // Detour pads each section of a tile to a multiple of four bytes, so 5 becomes 8 and 8 stays
    // 8. The offsets below only hit their sections with the same rounding.
    auto align = [](size_t n) { return (n + 3) & ~size_t(3); };
    // This refers into good, which is not altered afterwards: the cases spoil copies. The counts
    // used for the offsets therefore stay right even when a copy's own header has been damaged.
    const dtMeshHeader& h = *header(good);
    // A tile holds the header, the vertices at three floats or 12 bytes each, the polygons, the
    // links, and then the detail meshes, detail vertices and detail triangles. These sums walk
    // that order, so a change in Detour's layout has to be followed here.
    const size_t polys = tile + align(sizeof(dtMeshHeader)) + align(size_t(h.vertCount) * 12);
    const size_t details = polys + align(sizeof(dtPoly) * size_t(h.polyCount)) + align(sizeof(dtLink) * size_t(h.maxLinkCount));
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"other magic", [](std::string& b) { b[0] = 'X'; }},
        {"other version", [](std::string& b) { b[4] = 9; }},
        {"truncated", [](std::string& b) { b.resize(b.size() - 1); }},
        {"trailing bytes", [](std::string& b) { b += "xxxx"; }},
        {"header only", [&](std::string& b) { b.resize(tile + 20); }},
        {"Detour magic", [&](std::string& b) { header(b)->magic = 0; }},
        {"Detour version", [&](std::string& b) { header(b)->version = 99; }},
        {"negative count", [&](std::string& b) { header(b)->polyCount = -1; }},
        {"huge count", [&](std::string& b) { header(b)->vertCount = 1 << 30; }},
        {"counts disagree with length", [&](std::string& b) { header(b)->detailTriCount += 1; }},
        {"flat bounds", [&](std::string& b) { header(b)->bmax[0] = header(b)->bmin[0]; }},
        {"NaN bounds", [&](std::string& b) { header(b)->bmin[2] = NAN; }},
        {"other tile", [&](std::string& b) { header(b)->x = 3; }},
        {"vertex index", [&](std::string& b) { reinterpret_cast<dtPoly*>(b.data() + polys)->verts[1] = 0xfff0; }},
        {"neighbour index", [&](std::string& b) { reinterpret_cast<dtPoly*>(b.data() + polys)->neis[0] = 0x7ff0; }},
        {"polygon size", [&](std::string& b) { reinterpret_cast<dtPoly*>(b.data() + polys)->vertCount = 9; }},
        // Found by fuzz_nav_mesh: Detour's nearest-point search read through a null pointer.
        {"detail mesh without triangles", [&](std::string& b) { reinterpret_cast<dtPolyDetail*>(b.data() + details)[0].triCount = 0; }},
        {"detail mesh without an outline", [&](std::string& b) {
             const dtPolyDetail& d = reinterpret_cast<dtPolyDetail*>(b.data() + details)[0];
             size_t tris = details + align(sizeof(dtPolyDetail) * size_t(h.detailMeshCount)) + align(size_t(h.detailVertCount) * 12);
             // A detail triangle takes four bytes: three vertex indices and a byte of edge flags.
             // Clearing the fourth leaves no edge marked as part of the polygon's outline. With
             // triBase 2 and t 1 the byte is at tris + 3 * 4 + 3 = tris + 15.
             for (unsigned t = 0; t < d.triCount; ++t) b[tris + (d.triBase + t) * 4 + 3] = 0;
         }},
        {"detail triangles outside the tile", [&](std::string& b) { reinterpret_cast<dtPolyDetail*>(b.data() + details)[0].triBase = 1000; }},
        {"vertex far outside the bounds", [&](std::string& b) {
             // Found by fuzz_nav_mesh: squared distances overflowed; Detour's nearest-point search
             // then read through a null pointer and its ray walk circled for ever.
             float far = 1e20f;
             // The vertices start right after the padded header, and the extra 4 bytes skip x, so
             // this overwrites the y of the first vertex. The NaN case below has no such offset
             // and hits x.
             std::memcpy(b.data() + tile + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) + 4, &far, 4);
         }},
        {"bounds beyond a million units", [&](std::string& b) { header(b)->bmax[0] = 1e7f; }},
        {"NaN vertex", [&](std::string& b) {
             float nan = NAN;
             std::memcpy(b.data() + tile + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)), &nan, 4);
         }},
    };
    for (auto& c : cases) {
        // Each case gets its own copy, so one kind of damage cannot hide another.
        std::string bad = good;
        c.spoil(bad);
        std::string error;
        EXPECT_FALSE(NavMesh::Load(bad, error)) << c.what;
        EXPECT_NE(error.find("navigation mesh"), std::string::npos) << c.what << ": " << error;
        // No good mesh has been loaded yet in this test, so a loaded mesh here could only be the
        // spoiled one.
        EXPECT_FALSE(NavMesh::loaded()) << c.what;
    }
    std::string error;
    // The untouched bytes must load, which shows that the refusals above come from the damage and
    // not from the way the mesh was built.
    EXPECT_TRUE(NavMesh::Load(good, error)) << error;
}

TEST(NavMeshData, RandomDamageNeverCrashesLoadsOrQueries) {
    Engine engine(Fixed());
    std::string good = test::Build(LShape());
    // The seed is fixed, so each run damages the same bytes in the same order and a failing round
    // can be repeated.
    std::mt19937 rng(19);
    for (int round = 0; round < 400; ++round) {
        std::string bad = good;
        int flips = 1 + int(rng() % 4);
        // A byte may be given the value it already had, and two hits may fall on the same place,
        // so some rounds can leave a mesh that still loads.
        for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = char(rng());
        std::string error;
        if (!NavMesh::Load(bad, error)) continue;
        // A mesh that passes the checks must answer queries safely.
        NavMeshPath path;
        NavMeshHit hit;
        // The answers are not compared, because a changed mesh may rightly give other ones. What
        // counts is that each call returns.
        NavMesh::CalculatePath({1, 0, 1}, {9, 0, 9}, NavMesh::AllAreas, path);
        NavMesh::SamplePosition({5, 0, 1}, hit, 5, NavMesh::AllAreas);
        NavMesh::Raycast({1, 0, 1}, {9, 0, 9}, hit, NavMesh::AllAreas);
        NavMesh::CalculateTriangulation();
    }
}

TEST(NavMeshBuilder, RefusesBadSources) {
    struct Case {
        const char* what;
        std::function<void(NavMeshSource&)> spoil;
    };
    // Each case breaks one property of a floor that is otherwise good. The last swaps two indices
    // in both triangles, which reverses their winding and turns the faces downwards.
    const Case cases[] = {
        {"no triangles", [](NavMeshSource& s) { s.triangles.clear(); s.areas.clear(); }},
        {"index out of range", [](NavMeshSource& s) { s.triangles[0] = 99; }},
        {"areas count", [](NavMeshSource& s) { s.areas.pop_back(); }},
        {"area out of range", [](NavMeshSource& s) { s.areas[0] = 16; }},
        {"NaN vertex", [](NavMeshSource& s) { s.vertices[0].x = NAN; }},
        {"zero cell size", [](NavMeshSource& s) { s.settings.cellSize = 0; }},
        {"grid too large", [](NavMeshSource& s) { s.vertices[0].x = -1e6f; }},
        {"upside down", [](NavMeshSource& s) { std::swap(s.triangles[1], s.triangles[2]); std::swap(s.triangles[4], s.triangles[5]); }},
    };
    for (auto& c : cases) {
        auto src = test::FineSettings();
        test::AddFloor(src, 0, 0, 4, 4);
        c.spoil(src);
        std::string out, error;
        EXPECT_FALSE(BuildNavMesh(src, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(NavMeshBuilder, SourceFilesOutOfRangeAreRefusedNamingTheSetting) {
    // Settings that became Recast's integers before any range check, and nesting past the limit
    // of outside JSON.
    const std::string floor = R"("vertices": [[0, 0, 0], [4, 0, 0], [4, 0, 4]], "triangles": [[0, 2, 1]])";
    // Each pair is a piece of JSON to add to the floor and the text the error must contain. A tiny
    // cellSize is reported under agentRadius because Recast wants the radius in cells: 0.2 / 1e-30
    // is 2e29, far beyond an int. The same goes for cellHeight and agentHeight.
    const std::pair<std::string, std::string> cases[] = {
        {R"("settings": {"regionMinSize": 1e20})", "regionMinSize"},
        {R"("settings": {"regionMergeSize": 5000})", "regionMergeSize"},
        {R"("settings": {"agentHeight": 1e30})", "agentHeight"},
        {R"("settings": {"agentMaxClimb": 1e30})", "agentMaxClimb"},
        {R"("settings": {"agentRadius": 3e38})", "agentRadius"},
        {R"("settings": {"edgeMaxLength": 1e20})", "edgeMaxLength"},
        {R"("settings": {"edgeMaxError": 1e20})", "edgeMaxError"},
        {R"("settings": {"cellSize": 1e-30})", "agentRadius"},
        {R"("settings": {"cellHeight": 1e-30})", "agentHeight"},
        {R"("areas": [0], "x": )" + std::string(100, '[') + std::string(100, ']'), "nested deeper"},
        {R"("areas": [3E311])", "number overflow"},
    };
    for (auto& [extra, says] : cases) {
        SCOPED_TRACE(extra.substr(0, 60));
        NavMeshSource src;
        std::string error;
        EXPECT_FALSE(ParseNavMeshSource("{" + floor + ", " + extra + "}", src, error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
    NavMeshSource src;
    std::string error;
    // Values within range must still parse, so the refusals above are due to the values and not to
    // how the text is put together.
    ASSERT_TRUE(ParseNavMeshSource("{" + floor + R"(, "settings": {"regionMinSize": 4096, "agentRadius": 0.2}})", src, error)) << error;
}

// ---- with scenes -------------------------------------------------------------------------

TEST(NavMesh, ArrivesAndLeavesWithItsScene) {
    Engine engine(Fixed());
    auto dir = std::filesystem::temp_directory_path() / ("navscene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    BundleWriter w("1/sen/field.orvel3d");
    ASSERT_TRUE(w.AddScene("Field", R"({"objects": [{"name": "Walker", "position": [1, 0, 1],
                                        "components": [{"type": "NavMeshAgent", "fields": {"speed": 4}}]}]})"));
    ASSERT_TRUE(w.AddScene("Broken", R"({"objects": []})"));
    ASSERT_TRUE(w.AddScene("Plain", R"({"objects": []})"));
    ASSERT_TRUE(w.AddNavMesh("Field", test::Build(LShape())));
    // The writer takes these bytes without checking them as a mesh, so the damage only shows when
    // the scene is loaded.
    ASSERT_TRUE(w.AddNavMesh("Broken", "ONAV garbage"));
    // A mesh is attached to a scene by name, so a name that was not added first is refused.
    EXPECT_FALSE(w.AddNavMesh("Missing", "x"));
    std::string error;
    ASSERT_TRUE(w.Write((dir / "field.orvel3d").string(), error)) << error;
    // The scene's JSON names its component by type, so the type has to be registered before the
    // scene is loaded.
    NavMeshAgent::RegisterType();
    auto bundle = AssetBundle::LoadFromFile((dir / "field.orvel3d").string());
    ASSERT_TRUE(bundle);

    ASSERT_TRUE(SceneManager::LoadScene("Field"));
    engine.Step();
    EXPECT_TRUE(NavMesh::loaded());
    auto* walker = GameObject::Find("Walker");
    ASSERT_TRUE(walker);
    EXPECT_TRUE(walker->GetComponent<NavMeshAgent>()->isOnNavMesh());

    ASSERT_TRUE(SceneManager::LoadScene("Broken"));  // the scene loads, without a mesh
    engine.Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Broken");
    // The mesh of the previous scene has to go even though the new scene's own mesh cannot take
    // its place.
    EXPECT_FALSE(NavMesh::loaded());

    // Loading Field again puts a mesh back, so the check after Plain sees one being removed and
    // not just absent.
    ASSERT_TRUE(SceneManager::LoadScene("Field"));
    engine.Step();
    ASSERT_TRUE(NavMesh::loaded());
    ASSERT_TRUE(SceneManager::LoadScene("Plain"));
    engine.Step();
    EXPECT_FALSE(NavMesh::loaded());
    bundle->Unload(true);
    std::filesystem::remove_all(dir);
}

}  // namespace
