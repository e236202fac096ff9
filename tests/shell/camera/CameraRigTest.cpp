// Camera rigs: eye placement, zoom limits, following, the main rig registry, switching to the
// cut-scene rig and back, culling masks, and the simple follow camera.
#include <glm/geometric.hpp>

#include "CameraTestSupport.h"
#include "orvel/render/Camera.h"
#include "shell/camera/CameraCtrl.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/StoryCamera.h"

using camtest::CameraTest;
using camtest::RigJson;
using orvel::Vector3;

namespace {

// Compares each axis separately with an absolute tolerance, so a failure shows which component is
// off.
void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// Builds rigs from JSON into the test's scene. The returned component belongs to its game object,
// so the pointer is valid only until that object is destroyed.
class RigTest : public CameraTest {
protected:
    StoryCamera* Rig(const std::string& name = "Rig") {
        auto* go = Build(RigJson(name, "StoryCamera"));
        return go->GetComponent<StoryCamera>();
    }
    MainCamera* Main(const std::string& name = "Main") {
        auto* go = Build(RigJson(name, "MainCamera"));
        return go->GetComponent<MainCamera>();
    }
};

TEST_F(RigTest, EyeSitsBehindAndAboveTheLookNodeByTheHeightCurve) {
    StoryCamera* rig = Rig();
    rig->transform().SetPosition(Vector3(10, 0, 5));
    Frames(1);  // the first active frame places the eye at dist = maxDist
    EXPECT_FLOAT_EQ(rig->dist(), 6.5f);
    struct Case {
        float dist, behind, above;
    };
    // The eye sits dist + 3 behind the look node, and its height is 8 raised to dist / 6.5. So 6.5
    // gives 9.5 behind and 8 above, 0 gives 3 and 1, and the halfway 3.25 gives 6.25 and the
    // square root of 8.
    for (Case c : {Case{6.5f, 9.5f, 8}, Case{0, 3, 1}, Case{3.25f, 6.25f, std::sqrt(8.0f)}}) {
        rig->SetDist(c.dist);
        Vector3 offset = rig->eye()->position() - rig->look()->position();
        ExpectNear(offset, Vector3(0, c.above, -c.behind));
        EXPECT_NEAR(rig->height, c.above, 1e-4f);
        // The eye aims at offsetHeight above the look node.
        Vector3 aim = glm::normalize(rig->look()->position() + Vector3(0, 1, 0) - rig->eye()->position());
        ExpectNear(rig->eye()->forward(), aim);
    }
}

TEST_F(RigTest, DistIsClampedAndResetRestoresTheStandardPlacementWithTheYaw) {
    StoryCamera* rig = Rig();
    rig->cameraInitRotation = 90;
    Frames(1);
    // 10 is cut to the maximum of 6.5 and -1 is raised to 0. The last pair leaves dist at 2, which
    // the reset below works with.
    for (auto [set, stored] : {std::pair{10.0f, 6.5f}, {-1.0f, 0.0f}, {2.0f, 2.0f}}) {
        rig->SetDist(set);
        EXPECT_FLOAT_EQ(rig->dist(), stored) << set;
    }
    // A scripted shot moves the nodes; the reset brings the view back (yaw 90: looking along +x).
    rig->look()->SetLocalPosition(Vector3(3, 0, 3));
    rig->eye()->SetLocalPosition(Vector3(-4, 2, 0));
    rig->ResetRotate();
    ExpectNear(rig->look()->localPosition(), Vector3(0, 0, 0));
    // At dist 2 the eye is 2 + 3 = 5 behind and 8 to the power 2 / 6.5, about 1.9, above. Yaw 90
    // turns "behind" from -z to -x.
    ExpectNear(rig->eye()->position() - rig->look()->position(), Vector3(-5, std::pow(8.0f, 2 / 6.5f), 0));
}

TEST_F(RigTest, RootFollowsTargetAndPinnedNodesFollowTheirs) {
    StoryCamera* rig = Rig();
    auto* hero = orvel::GameObject::Create("Hero");
    auto* spot = orvel::GameObject::Create("Spot");
    rig->target = hero;
    Frames(1);
    hero->transform().SetPosition(Vector3(4, 0, 7));
    Frames(1);
    ExpectNear(rig->transform().position(), Vector3(4, 0, 7));
    // The offset is the same as before the hero moved: the root carries both nodes along, and the
    // follow does not touch the zoom.
    ExpectNear(rig->eye()->position() - rig->look()->position(), Vector3(0, 8, -9.5f));
    // Pins the eye alone to the spot, overriding the placement that dist would give it.
    rig->eyeTarget = spot;
    spot->transform().SetPosition(Vector3(0, 20, 0));
    Frames(1);
    ExpectNear(rig->eye()->position(), Vector3(0, 20, 0));
    // A destroyed target is let go of, not followed.
    orvel::DestroyImmediate(hero);
    Frames(1);
    // The rig stays where it last followed the hero instead of jumping to the origin.
    ExpectNear(rig->transform().position(), Vector3(4, 0, 7));
}

TEST_F(RigTest, CullingMaskHidesTheHiddenLayerAndIgnoresNumbersOutsideTheMask) {
    StoryCamera* rig = Rig();
    orvel::Camera* cam = rig->cam.Get();
    ASSERT_TRUE(cam);
    EXPECT_EQ(uint32_t(cam->cullingMask), ~(1u << 9));
    // Layer 31 is the sign bit of the int mask, hence the comparisons as uint32_t.
    rig->SetCullingMask(31, false);
    EXPECT_EQ(uint32_t(cam->cullingMask), ~(1u << 9) & ~(1u << 31));
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++, so these
    // numbers must be turned away before a bit is formed. Hiding and then showing them leaves the
    // mask as it was.
    for (int layer : {32, -1, 1000}) {
        rig->SetCullingMask(layer, false);
        rig->SetCullingMask(layer, true);
    }
    EXPECT_EQ(uint32_t(cam->cullingMask), ~(1u << 9) & ~(1u << 31));
    rig->SetCullingMask(9, true);
    rig->SetCullingMask(31, true);
    // With all 32 layers shown every bit is set, which reads as -1 in the signed mask.
    EXPECT_EQ(cam->cullingMask, -1);
}

TEST_F(RigTest, NewestMainRigWinsAndDecidesTheCameraInUse) {
    EXPECT_EQ(MainCamera::camera(), nullptr);
    auto* tagged = orvel::GameObject::Create("Fallback");
    tagged->SetTag("MainCamera");
    auto* fallback = tagged->AddComponent<orvel::Camera>();
    EXPECT_EQ(MainCamera::camera(), fallback);  // no main rig: the engine's main camera

    MainCamera* first = Main("First");
    // A main rig registers while it is being built, so it takes over from the tagged camera before
    // any frame runs.
    EXPECT_EQ(MainCamera::inst(), first);
    EXPECT_EQ(MainCamera::camera(), first->cam.Get());
    MainCamera* second = Main("Second");
    EXPECT_EQ(MainCamera::inst(), second);
    // The second rig is already the registered one; the object of the first disappears by the end
    // of this frame.
    Frames(1);
    EXPECT_EQ(orvel::GameObject::Find("First"), nullptr);
    EXPECT_TRUE(orvel::GameObject::Find("Second"));
    // A disabled main camera stays the one in use while there is no cut-scene rig.
    second->cam->SetEnabled(false);
    EXPECT_EQ(MainCamera::camera(), second->cam.Get());
    orvel::DestroyImmediate(&second->gameObject());
    // Destroying the registered rig clears the registry, so the camera lookup falls back to the
    // tagged camera again.
    EXPECT_EQ(MainCamera::inst(), nullptr);
    EXPECT_EQ(MainCamera::camera(), fallback);
}

TEST_F(RigTest, SwitchingToTheStoryRigStartsFromTheMainViewAndBackDestroysIt) {
    MainCamera* main = Main();
    Frames(1);
    // Position, distance and aim height are moved away from their starting values, so a story rig
    // left at its own default placement would not pass the comparisons below.
    main->transform().SetPosition(Vector3(5, 0, 5));
    main->SetDist(2);
    main->offsetHeight = 1.5f;

    MainCamera::switchCamera(true);
    StoryCamera* story = MainCamera::storyInst();
    ASSERT_TRUE(story);
    EXPECT_FALSE(main->cam->enabled());
    EXPECT_EQ(MainCamera::camera(), story->cam.Get());
    Frames(2);  // its own start must not move it away from the copied view
    ExpectNear(story->eye()->position(), main->eye()->position());
    ExpectNear(story->look()->position(), main->look()->position());
    EXPECT_FLOAT_EQ(story->offsetHeight, 1.5f);

    // Again while it exists: the same rig, the main view copied once more.
    story->eye()->SetPosition(Vector3(0, 50, 0));
    // The second switch has to drop this pin as well as copy the view, otherwise the next frame
    // would pull the eye to the pinned object.
    story->eyeTarget = orvel::GameObject::Create("Pin");
    MainCamera::switchCamera(true);
    EXPECT_EQ(MainCamera::storyInst(), story);
    EXPECT_FALSE(story->eyeTarget);
    ExpectNear(story->eye()->position(), main->eye()->position());

    MainCamera::switchCamera(false);
    // The registry is cleared at once, while the story rig's object is only looked for after
    // another frame.
    EXPECT_EQ(MainCamera::storyInst(), nullptr);
    EXPECT_TRUE(main->cam->enabled());
    EXPECT_EQ(MainCamera::camera(), main->cam.Get());
    Frames(1);
    EXPECT_EQ(orvel::GameObject::Find("StoryCamera(Clone)"), nullptr);
    // Back again without a cut-scene rig only enables the main camera.
    main->cam->SetEnabled(false);
    MainCamera::switchCamera(false);
    EXPECT_TRUE(main->cam->enabled());
}

TEST_F(RigTest, StoryTemplateMissingOrWithoutRigLeavesTheMainCameraDisabled) {
    MainCamera* main = Main();
    // This template loads but carries no rig. The main camera is switched off all the same, no
    // story rig is registered, and the useless copy is removed by the next frame.
    camtest::WriteText(app / "resources" / "Prefabs" / "StoryCamera.prefab", R"({"name": "NotARig"})");
    MainCamera::switchCamera(true);
    EXPECT_EQ(MainCamera::storyInst(), nullptr);
    EXPECT_FALSE(main->cam->enabled());
    Frames(1);
    EXPECT_EQ(orvel::GameObject::Find("NotARig(Clone)"), nullptr);

    camtest::fs::remove(app / "resources" / "Prefabs" / "StoryCamera.prefab");
    // The template was loaded a moment ago. Unloading it makes the next switch go back to the
    // file, which is now gone.
    orvel::Resources::UnloadUnusedAssets();
    // Enabled again so that the last check shows this call disabling the camera before it throws.
    main->cam->SetEnabled(true);
    EXPECT_THROW(MainCamera::switchCamera(true), std::runtime_error);
    EXPECT_FALSE(main->cam->enabled());
}

TEST_F(RigTest, FollowCameraStartsAtItsStartDistanceAndZoomsAlongItsCurve) {
    auto* hero = orvel::GameObject::Create("Hero");
    hero->transform().SetPosition(Vector3(0, 0, 10));
    struct Case {
        float initDist, dist;
    };
    // A start distance of 0.5 lies below the minimum of 1 and is not raised to it: the camera
    // starts at 5, its maximum. 3 lies in range and is taken as given.
    for (Case c : {Case{0.5f, 5}, Case{3, 3}}) {
        auto* go = orvel::GameObject::Create("Follow");
        auto* ctrl = go->AddComponent<CameraCtrl>();
        ctrl->targetObj = hero;
        ctrl->initDist = c.initDist;
        Frames(1);
        EXPECT_FLOAT_EQ(ctrl->dist(), c.dist) << c.initDist;
        orvel::DestroyImmediate(go);
    }
    auto* go = orvel::GameObject::Create("Follow");
    auto* ctrl = go->AddComponent<CameraCtrl>();
    ctrl->targetObj = hero;
    Frames(1);
    // Heights: minHeight + 1 at minDist, minHeight + maxHeight at maxDist.
    for (auto [dist, height, behind] : {std::tuple{1.0f, 2.0f, 2.0f}, {5.0f, 8.0f, 6.0f}, {9.0f, 8.0f, 6.0f}}) {
        ctrl->SetDist(dist);
        Frames(1);
        EXPECT_NEAR(ctrl->height, height, 1e-4f);
        ExpectNear(go->transform().position(), Vector3(0, height, 10 - behind));
        ExpectNear(go->transform().forward(), glm::normalize(Vector3(0, 1, 10) - go->transform().position()));
    }
    // Pending zoom steps move the distance by 0.1 a frame.
    ctrl->blance = -3;
    Frames(3);
    EXPECT_NEAR(ctrl->dist(), 4.7f, 1e-4f);
    EXPECT_EQ(ctrl->blance, 0);
}

}  // namespace
