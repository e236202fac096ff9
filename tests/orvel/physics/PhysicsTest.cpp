/*
 * Exercises colliders, ray queries and trigger reports in small worlds built by hand. Put() makes
 * an object with one collider, the static Physics calls are asked what a ray meets, and the
 * answers are compared with positions worked out from the shapes. Queries see a change to the
 * world at once, while trigger reports come from engine.Step(), set to one physics step per frame
 * so that enter, stay and exit can be told apart frame by frame. Mesh and terrain data are set
 * while the object is inactive and take effect on activation.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/physics/Collider.h"
#include "orvel/physics/Physics.h"

using namespace orvel;

namespace {

EngineOptions OneStepPerFrame() {
    EngineOptions o;
    o.fixedDelta = 0.02;  // the physics step: one per frame
    return o;
}

// Position and layer are set before the component is added, so the collider enters the world in
// its final place. The result is the component; the object is reached through gameObject().
template <class C>
C* Put(const char* name, Vector3 at, int layer = 0) {
    auto* go = GameObject::Create(name);
    go->transform().SetPosition(at);
    go->SetLayer(layer);
    return go->AddComponent<C>();
}

// Writes each trigger callback as "own name, event, other name" into a list owned by the test. The
// log pointer must be set before the first report, because Note() uses it without a check.
struct TriggerLog : Component {
    std::vector<std::string>* log = nullptr;
    void Note(const char* what, Collider& other) { log->push_back(gameObject().name() + " " + what + " " + other.gameObject().name()); }
    void OnTriggerEnter(Collider& other) override { Note("enter", other); }
    void OnTriggerStay(Collider& other) override { Note("stay", other); }
    void OnTriggerExit(Collider& other) override { Note("exit", other); }
};

TEST(Physics, RaysFindTheNearestHitWithinDistanceAndMask) {
    Engine engine(OneStepPerFrame());
    auto* near = Put<BoxCollider>("Near", {0, 0, 5}, 3);
    Put<SphereCollider>("Far", {0, 0, 10}, 8);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit));  // direction need not be unit length
    EXPECT_EQ(hit.collider.Get(), near);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3);
    // The box is one unit wide, so its near face is at 5 - 0.5 = 4.5. The distance is in world
    // units: with a direction of length 2 it is still 4.5 and not 2.25.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3);

    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4));                  // too short
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1 << 8));         // only layer 8
    EXPECT_EQ(hit.collider->gameObject().name(), "Far");
    // The box on layer 3 is nearer but its bit is not in the mask, so the ray passes through it to
    // the sphere, whose surface is at 10 - 0.5 = 9.5.
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-3);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));                     // no direction

    auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->gameObject().name(), "Near");
    EXPECT_EQ(all[1].collider->gameObject().name(), "Far");

    near->transform().SetPosition({50, 0, 5});  // colliders follow their objects
    // No Step() lies between the move and this cast, so the query itself has to work with the new
    // position.
    ASSERT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 20}, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Far");
    near->gameObject().SetActive(false);
    // The line runs through the box's new place at x = 50, so the miss is due to the object being
    // inactive.
    EXPECT_FALSE(Physics::Linecast({50, 0, 0}, {50, 0, 20}, hit));  // inactive objects take no part
}

TEST(Physics, TriggersCanBeSkipped) {
    Engine engine(OneStepPerFrame());
    Put<BoxCollider>("Volume", {0, 0, 5})->isTrigger = true;
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The cast above proves that the ray meets the volume; here only the last argument differs,
    // and it leaves triggers out.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::kInfinity, Physics::kAllLayers, false));
}

TEST(Physics, LineCastsDownOntoTerrainAndMeshes) {
    Engine engine(OneStepPerFrame());
    // A slope rising along x from 0 to 10 over [0, 20] × [0, 20], placed at (100, 5, 0).
    auto* terrain = Put<TerrainCollider>("Terrain", {100, 5, 0});
    terrain->gameObject().SetActive(false);
    terrain->resolution = 3;
    terrain->size = {20, 0, 20};
    // Three rows of three heights, each row running along x, with samples 20 / 2 = 10 units apart.
    terrain->heights = {0, 5, 10, 0, 5, 10, 0, 5, 10};
    terrain->gameObject().SetActive(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Linecast({105, 200, 10}, {105, 0, 10}, hit));
    // x = 105 is 5 along the slope, halfway between the samples 0 and 5, which gives 2.5 on top of
    // the object's own height of 5. In the next cast 19 along gives 5 + 0.9 * 5 = 9.5.
    EXPECT_NEAR(hit.point.y, 5 + 2.5f, 1e-3);
    ASSERT_TRUE(Physics::Linecast({119, 200, 1}, {119, 0, 1}, hit));
    EXPECT_NEAR(hit.point.y, 5 + 9.5f, 1e-3);
    EXPECT_FALSE(Physics::Linecast({90, 200, 10}, {90, 0, 10}, hit));  // beside it

    auto* mesh = Put<MeshCollider>("Floor", {0, 2, 0});
    mesh->gameObject().SetActive(false);
    // Vertices are flat x, y, z triples. The index order 0, 2, 1 makes the triangle face up,
    // towards the cast, and it covers the points where z is at most x, such as (8, 2).
    mesh->vertices = {0, 0, 0, 10, 0, 0, 10, 0, 10};
    mesh->triangles = {0, 2, 1};
    mesh->gameObject().SetActive(true);
    ASSERT_TRUE(Physics::Linecast({8, 200, 2}, {8, 0, 2}, hit));
    EXPECT_NEAR(hit.point.y, 2, 1e-3);
}

TEST(Physics, ACastThatReachesASurfaceExactlyHitsIt) {
    Engine engine(OneStepPerFrame());
    // Ground whose top is at height 0, the usual ground, as a box, a mesh and a terrain.
    auto* box = Put<BoxCollider>("Box", {10, -0.5f, 10});
    box->size = {20, 1, 20};
    // The size is changed while the box is already in the world, so the collider has to be told to
    // take it over.
    box->Refresh();
    auto* mesh = Put<MeshCollider>("Mesh", {100, 0, 0});
    mesh->gameObject().SetActive(false);
    mesh->vertices = {0, 0, 0, 20, 0, 0, 20, 0, 20};
    mesh->triangles = {0, 2, 1};
    mesh->gameObject().SetActive(true);
    // Each case is an x, a length down from height 200 and whether it hits. x = 5 is over the box
    // and x = 115 over the mesh. At 199.99 the cast ends 0.01 above the ground, and at 200 it just
    // touches.
    const std::tuple<float, float, bool> cases[] = {
        {5, 199.99f, false}, {5, 200, true}, {5, 200.01f, true}, {115, 199.99f, false}, {115, 200, true},
    };
    for (auto [x, down, hits] : cases) {
        RaycastHit hit;
        EXPECT_EQ(Physics::Linecast({x, 200, 5}, {x, 200 - down, 5}, hit), hits) << x << " down " << down;
        // The same cast is given once by its end point and once by its length, and both forms must
        // agree at the boundary.
        EXPECT_EQ(Physics::Raycast({x, 200, 5}, {0, -1, 0}, hit, down), hits) << x << " down " << down;
        if (hits) {
            EXPECT_NEAR(hit.point.y, 0, 1e-3);
            EXPECT_NEAR(hit.distance, 200, 1e-3);
        }
    }
}

TEST(Physics, BadShapeDataLeavesTheColliderOutWithAnError) {
    struct Case {
        const char* what;
        // Indices are stored as floats like the vertices, which is why negative and fractional
        // ones can occur and have to be refused.
        std::vector<float> vertices, triangles;
    };
    const Case cases[] = {
        {"index past the end", {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 1, 3}},
        {"negative index", {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, -1, 2}},
        {"fractional index", {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 1.5f, 2}},
        {"not a triple", {0, 0, 0, 1, 0}, {0, 1, 2}},
        {"no triangles", {0, 0, 0}, {}},
        {"not finite", {0, 0, 0, 1, 0, 0, 1, 0, NAN}, {0, 1, 2}},
    };
    for (auto& c : cases) {
        // A new engine for each case starts with an empty world, so the collider list can be
        // expected to be empty.
        Engine engine(OneStepPerFrame());
        auto* go = GameObject::Create("Bad");
        go->SetActive(false);
        auto* mesh = go->AddComponent<MeshCollider>();
        mesh->vertices = c.vertices;
        mesh->triangles = c.triangles;
        go->SetActive(true);
        EXPECT_FALSE(mesh->inWorld()) << c.what;
        EXPECT_TRUE(Physics::AllColliders().empty()) << c.what;
    }
    Engine engine(OneStepPerFrame());
    auto* go = GameObject::Create("Terrain");
    go->SetActive(false);
    auto* terrain = go->AddComponent<TerrainCollider>();
    terrain->resolution = 3;
    terrain->heights = {1, 2};  // needs 9
    go->SetActive(true);
    EXPECT_FALSE(terrain->inWorld());
}

TEST(Physics, TriggersReportEnterStayAndExitToBothObjects) {
    Engine engine(OneStepPerFrame());
    std::vector<std::string> log;
    auto* door = Put<BoxCollider>("Door", {0, 0, 0});
    door->isTrigger = true;
    // The door now spans -1 to 1 on each axis, so a hero at x = 0.5 is inside and one at x = 10 is
    // well clear.
    door->size = {2, 2, 2};
    door->gameObject().AddComponent<TriggerLog>()->log = &log;
    auto* hero = Put<CapsuleCollider>("Hero", {10, 0, 0});
    // The body makes the hero's contacts count. Wall and Door overlap all the time, but neither
    // has one, so that pair stays silent.
    hero->gameObject().AddComponent<Rigidbody>();
    hero->gameObject().AddComponent<TriggerLog>()->log = &log;
    auto* wall = Put<BoxCollider>("Wall", {0, 0, 0});  // static scenery in the door: no reports
    (void)wall;

    engine.Step();
    EXPECT_TRUE(log.empty());
    hero->transform().SetPosition({0.5f, 0, 0});
    engine.Step();
    // The whole list is compared, so this also fixes the order and shows that the frame of an
    // enter has no stay as well.
    EXPECT_EQ(log, (std::vector<std::string>{"Door enter Hero", "Hero enter Door"}));
    log.clear();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"Door stay Hero", "Hero stay Door"}));
    log.clear();
    hero->transform().SetPosition({10, 0, 0});
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"Door exit Hero", "Hero exit Door"}));
    log.clear();
    engine.Step();
    EXPECT_TRUE(log.empty());

    // A collider that leaves the world (its object deactivated) ends its contacts.
    hero->transform().SetPosition({0, 0, 0});
    engine.Step();
    log.clear();
    hero->gameObject().SetActive(false);
    engine.Step();
    // Only the door is told: the hero's object is inactive by then and gets no callback.
    EXPECT_EQ(log, (std::vector<std::string>{"Door exit Hero"}));
    // And one destroyed while inside ends them without a report about a dead object.
    hero->gameObject().SetActive(true);
    engine.Step();
    log.clear();
    DestroyImmediate(&hero->gameObject());
    engine.Step();
    EXPECT_TRUE(log.empty());
}

TEST(Physics, FrozenBodiesKeepTheirRotation) {
    Engine engine(OneStepPerFrame());
    auto* body = GameObject::Create("B")->AddComponent<Rigidbody>();
    body->freezeRotation = true;
    body->SetRotation(QuaternionFromEuler({0, 90, 0}));
    // With the rotation frozen the call has no effect and the angle stays at 0; the same call
    // after the release turns the body to 90.
    EXPECT_NEAR(body->transform().eulerAngles().y, 0, 1e-3);
    body->freezeRotation = false;
    body->SetRotation(QuaternionFromEuler({0, 90, 0}));
    EXPECT_NEAR(body->transform().eulerAngles().y, 90, 1e-3);
}

}  // namespace
