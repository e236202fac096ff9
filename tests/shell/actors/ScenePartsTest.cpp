// Ribbons and ropes on line renderers, billboards, the waypoint fly-through, mouse look, the
// stored lightmap assignment and the terrain mask's painting.
#include <glm/geometric.hpp>

#include "orvel/Input.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/Time.h"
#include "orvel/render/LineRenderer.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/RenderTexture.h"
#include "shell/actors/Billboards.h"
#include "shell/actors/CreateMask.h"
#include "shell/actors/LineEffects.h"
#include "shell/actors/SceneCameras.h"
#include "tests/shell/actors/ActorTestSupport.h"

using orvel::GameObject;
using orvel::Vector3;

namespace {

class ScenePartsTest : public actortest::ActorTest {};

TEST_F(ScenePartsTest, RibbonsAndRopesKeepTheirPointCountsAndFollowTheirNode) {
    // The start phase of 400 is deliberately out of range; the check below expects 40 after the
    // first step.
    GameObject* ribbon = Build(R"({"name": "Ribbon", "components": [{"type": "LineRenderer"},
        {"type": "trail_test_v2", "fields": {"vertexCount": 4, "trailLength": 4, "ac": [0, 0, 1, 1], "startPhase": 400}}]})");
    // RaoDongSpeed 0 is another value that must not be kept: the component has to raise it to
    // 0.001.
    GameObject* rope = Build(R"({"name": "Rope", "components": [{"type": "LineRenderer"},
        {"type": "LineRebdererAni", "fields": {"lengthOfLineRenderer": 6, "DingDian": [0, 0, 5], "RaoDongSpeed": 0}}]})");
    engine->Step();
    auto* r = ribbon->GetComponent<orvel::LineRenderer>();
    // vertexCount counts segments for the ribbon, so 4 gives 5 points. The rope's
    // lengthOfLineRenderer counts points directly, so 6 gives 6.
    ASSERT_EQ(r->positionCount(), 5);
    // The trail is 4 long and runs along z here; the tolerance leaves room for its wave.
    EXPECT_NEAR(r->GetPosition(4).z, 4, 0.3);
    EXPECT_FLOAT_EQ(ribbon->GetComponent<trail_test_v2>()->startPhase, 40);
    auto* line = rope->GetComponent<orvel::LineRenderer>();
    ASSERT_EQ(line->positionCount(), 6);
    EXPECT_NEAR(line->GetPosition(5).z, 5, 0.5);
    EXPECT_FLOAT_EQ(rope->GetComponent<LineRebdererAni>()->RaoDongSpeed, 0.001f);
    ribbon->transform().SetPosition({0, 3, 0});
    rope->transform().SetPosition({0, 3, 0});
    Seconds(2);
    // The ribbon's first point sits exactly on the node, while its far end only has to come close
    // to the new height.
    EXPECT_EQ(r->GetPosition(0), Vector3(0, 3, 0));
    EXPECT_NEAR(r->GetPosition(4).y, 3, 0.3);
    EXPECT_GT(line->GetPosition(5).y, 2);  // the rope's end lags behind, on its way
    EXPECT_LT(line->GetPosition(5).y, 3.05);
    // Contents that would divide by zero draw nothing instead.
    GameObject* empty = Build(R"({"name": "E", "components": [{"type": "LineRenderer"}, {"type": "trail_test_v2", "fields": {"vertexCount": 0}},
        {"type": "LineRebdererAni", "fields": {"lengthOfLineRenderer": 1}}]})");
    engine->RunFrames(2);
    // Fewer than two points make no segment, so nothing is visible.
    EXPECT_LE(empty->GetComponent<orvel::LineRenderer>()->positionCount(), 1);
}

TEST_F(ScenePartsTest, BillboardsFaceTheCamera) {
    camera->transform().SetPosition({0, 0, -10});
    camera->transform().LookAt({0, 0, 0});
    GameObject* plate = Build(R"({"name": "Plate", "position": [3, 0, 0], "components": [{"type": "HeadBarBillBoard"}]})");
    GameObject* free = Build(R"({"name": "Free", "position": [0, -5, 0], "components": [{"type": "LookAtMainCamera"}]})");
    GameObject* upright = Build(R"({"name": "Upright", "position": [0, -5, 0], "components": [{"type": "LookAtMainCamera", "fields": {"LookMode": true}}]})");
    engine->Step();
    // The plate takes over the camera's direction and does not aim at its position. At x = 3 those
    // two differ, so aiming would fail here.
    EXPECT_LT(glm::length(plate->transform().forward() - camera->transform().forward()), 1e-3f);
    // From the object at (0, -5, 0) to the camera at (0, 0, -10).
    Vector3 toCam = glm::normalize(Vector3(0, 5, -10));
    EXPECT_LT(glm::length(free->transform().forward() - toCam), 1e-3f);
    // With LookMode on, the height difference is ignored: (0, 5, -10) becomes (0, 0, -10), which
    // normalizes to (0, 0, -1).
    EXPECT_NEAR(upright->transform().forward().y, 0, 1e-3);
    EXPECT_NEAR(upright->transform().forward().z, -1, 1e-3);
}

TEST_F(ScenePartsTest, TheFlyCamVisitsEveryWaypointInOrderAndStartsAgain) {
    Build(R"({"name": "Path", "position": [0, 0, 20], "components": [{"type": "WaypointCam"}],
        "children": [{"name": "w1", "position": [20, 0, 0]}, {"name": "off", "active": false}, {"name": "w2", "position": [20, 0, -20]}]})");
    // Three, because the inactive child counts as a waypoint too. The list belongs to the class
    // and not to one object, so the path is built before the camera that flies along it.
    ASSERT_EQ(WaypointCam::waypoints().size(), 3u);
    auto* fly = Build(R"({"name": "Fly", "components": [{"type": "FlyCam", "fields": {"rotateSpeed": 20, "moveSpeed": 10, "magnitudeMax": 3}}]})")
                    ->GetComponent<FlyCam>();
    std::vector<int> visited{0};
    // The frame limit ends the test if the camera gets stuck between waypoints; the comparison
    // below then fails on a shorter list.
    for (int frame = 0; frame < 900 && visited.size() < 5; ++frame) {
        engine->Step();
        // Only changes are recorded, so a waypoint appears once per visit however many frames the
        // flight takes.
        if (fly->currentWaypoint != visited.back()) visited.push_back(fly->currentWaypoint);
    }
    // After index 2 comes 0 again; the fifth entry shows that the second round goes on in order.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(ScenePartsTest, MouseLookTurnsAndClampsThePitch) {
    auto* look = Build(R"({"name": "Eye", "components": [{"type": "MouseLook"}]})")->GetComponent<MouseLook>();
    orvel::Input::SetAxis("Mouse X", 1);
    orvel::Input::SetAxis("Mouse Y", 10);
    engine->Step();
    // A vertical input of 10 pushes the pitch against its upper limit of 60, while a horizontal
    // input of 1 turns the view by 15 degrees.
    EXPECT_FLOAT_EQ(look->rotationY, 60);
    EXPECT_NEAR(look->transform().localEulerAngles().y, 15, 1e-3);
    // Mode 2 is pitch only. "Mouse X" is still 1, so a yaw that stays at 15 shows that the
    // horizontal axis is now ignored.
    look->axes = 2;
    engine->Step();
    EXPECT_NEAR(look->transform().localEulerAngles().y, 15, 1e-3);
    orvel::Input::SetAxis("Mouse Y", 0);
}

TEST_F(ScenePartsTest, LightmapDataGoesToTheRendererAndTheMaskPaintsTaggedObjects) {
    GameObject* rock = Build(R"({"name": "Rock", "components": [{"type": "MeshRenderer"},
        {"type": "PrefabLightmapData", "fields": {"lightmapIndex": 3, "lightmapOffsetScale": [0.5, 0.5, 0.25, 0]}}]})");
    engine->Step();
    auto* r = rock->GetComponent<orvel::Renderer>();
    EXPECT_EQ(r->lightmapIndex, 3);
    EXPECT_EQ(r->lightmapScaleOffset, orvel::Vector4(0.5f, 0.5f, 0.25f, 0));
    // The component removes itself once its values are on the renderer.
    EXPECT_FALSE(rock->GetComponent<PrefabLightmapData>());

    GameObject* terrain = Build(R"({"name": "Terrain", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Terrain"]}}]})");
    auto* mask = terrain->AddComponent<CreateMask>();
    // Four RGBA pixels, 2 × 2 × 4 = 16 bytes. Entering the pattern under its key beforehand means
    // that no file is needed for it.
    mask->patternDictionary["house_big_01_mask"] = std::make_shared<orvel::Texture2D>("p", 2, 2, std::vector<uint8_t>(16, 255));
    // One building for each outcome: "house_big_01_a" finds the pattern above, "house_big" has too
    // few name parts for a key, and "house_small_02" gives a key that has no pattern.
    for (const char* name : {"house_big_01_a", "house_big", "house_small_02"}) {
        GameObject* b = Build(std::string(R"({"name": ")") + name + R"(", "tag": "building"})");
        (void)b;
    }
    engine->Step();
    auto painted = terrain->GetComponent<orvel::Renderer>()->sharedMaterial()->GetTexture("_Mask");
    ASSERT_TRUE(painted);
    // The terrain's material has to hold the mask's own texture and not a copy.
    EXPECT_EQ(painted, mask->m_MaskTexture);
    EXPECT_EQ(painted->width(), 1024);
    // A failed lookup leaves no entry behind in the dictionary.
    EXPECT_EQ(mask->patternDictionary.size(), 1u);  // no file for the others
}

}  // namespace
