#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "orvel/anim/Animator.h"
#include "orvel/anim/AnimatorController.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/render/Camera.h"
#include "shell/world/PlayerCtrl.h"
#include "shell/world/PlayerCtrl2.h"

using orvel::Vector3;

namespace {

class Joystick : public worldtest::World {
protected:
    // The engine's main camera (no rig): at `at`, looking at `target`.
    orvel::Camera* Camera(Vector3 at, Vector3 target) {
        auto* go = orvel::GameObject::Create("Camera");
        go->SetTag("MainCamera");
        go->transform().SetPosition(at);
        go->transform().LookAt(target);
        return go->AddComponent<orvel::Camera>();
    }
    void LoadL() {
        auto src = test::FineSettings();
        test::AddFloor(src, 0, 0, 10, 2);
        test::AddFloor(src, 8, 2, 10, 10);
        test::Load(src);
    }
};

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3) << what;
}

TEST_F(Joystick, AnglesTurnIntoDirectionsRelativeToTheCamera) {
    test::LoadFloor(20);
    Camera({0, 10, -10}, {0, 0, 0});  // behind and above, 45° down, facing +z
    auto* hero = Actor({5, 0, 5}, 7);
    const float f = std::sqrt(0.5f);  // the flattened forward keeps its length
    struct Case {
        float angle;
        Vector3 direction;
        const char* what;
    };
    const Case cases[] = {
        {-90, {0, 0, f}, "up: the flattened forward"},
        {0, {1, 0, 0}, "right: the camera's right"},
        {90, {0, 0, -f}, "down: backward"},
        {180, {-1, 0, 0}, "left"},
        {-180, {-1, 0, 0}, "left from the other side"},
    };
    for (auto& c : cases) ExpectNear(hero->GetMoveDir(c.angle), c.direction, c.what);

    // Looking almost straight down, up on the stick is still forward, only shorter.
    orvel::DestroyImmediate(orvel::GameObject::Find("Camera"));
    Camera({5, 30, 4.9f}, {5, 0, 5});
    Vector3 steep = hero->GetMoveDir(-90);
    EXPECT_EQ(steep.y, 0);
    EXPECT_GT(steep.z, 0);
    EXPECT_LT(steep.z, 0.01f);
    hero->SetJoystick(true, -90);
    ExpectNear(hero->joyMoveDir, {0, 0, 5}, "normalised to the agent's speed");
}

TEST_F(Joystick, TheStickPushesTheAgentEachPhysicsStepWhileHeld) {
    test::LoadFloor(20);
    Camera({0, 10, -10}, {0, 0, 0});
    auto* hero = Actor({5, 0, 5}, 7, true, 5);
    hero->SetJoystick(true, -90);
    engine->RunFrames(10);  // 1 s of physics steps, give or take one step (0.1)
    EXPECT_NEAR(hero->transform().position().z, 10, 0.11);
    EXPECT_NEAR(hero->transform().position().x, 5, 0.02);
    EXPECT_GT(hero->transform().forward().z, 0.99f);  // facing where it goes
    hero->SetJoystick(false, -90);
    Vector3 released = hero->transform().position();
    engine->RunFrames(3);
    EXPECT_EQ(hero->transform().position(), released);
    EXPECT_TRUE(Reports().empty());

    // Joystick motion needs an enabled agent; SetJoystick never enables one.
    ASSERT_TRUE(hero->StopMove());
    hero->SetJoystick(true, -90);
    engine->RunFrames(3);
    EXPECT_EQ(hero->transform().position(), released);
    // And the mesh holds it: pushing toward the edge stops there.
    ASSERT_TRUE(hero->MoveTo(released, released));
    hero->SetJoystick(true, 0);
    engine->RunFrames(60);
    EXPECT_LE(hero->transform().position().x, 20.01f);
}

TEST_F(Joystick, CrossHitFindsWhereTheWayIsBlocked) {
    LoadL();
    Camera({2, 10, -10}, {2, 0, 0});
    auto* hero = Actor({2, 0, 1}, 7);
    // Up: toward the arm's far edge (z = 2 less the agents' radius), pulled back by 0.2 of the
    // unflattened direction (0, 0, 0.71).
    Vector3 hit = hero->CrossHit(-90);
    orvel::NavMeshHit edge;
    EXPECT_TRUE(orvel::NavMesh::Raycast({2, 0, 1}, {2, 40, 1 + 100 * std::sqrt(0.5f)}, edge, orvel::NavMesh::AllAreas));
    EXPECT_GT(edge.position.z, 1.5f);
    EXPECT_LT(edge.position.z, 2);
    ExpectNear(hit, edge.position - Vector3(0, 0, 0.2f * std::sqrt(0.5f)), "pulled back from the edge");
    // Right: along the arm to its end (x = 10 less the radius); PlayerCtrl does not pull back.
    auto* walker = orvel::GameObject::Create("Walker");
    walker->transform().SetPosition({2, 0, 1});
    auto* player = walker->AddComponent<PlayerCtrl>();
    Vector3 end = player->CrossHit(0);
    EXPECT_GT(end.x, 9.5f);
    EXPECT_LT(end.x, 10);
    ExpectNear(hero->CrossHit(0), end - Vector3(0.2f, 0, 0), "pulled back along the stick");
}

TEST_F(Joystick, StandaloneControllersFollowTheirOwnersStick) {
    test::LoadFloor(20);
    Camera({0, 10, -10}, {0, 0, 0});
    auto* go = orvel::GameObject::Create("Runner");
    go->transform().SetPosition({5, 0, 5});
    auto controller = std::make_shared<orvel::AnimatorController>();
    controller->parameters.push_back({"IsRun", orvel::AnimatorParameterType::Bool, 0});
    auto* animator = orvel::GameObject::Create("Model", &go->transform())->AddComponent<orvel::Animator>();
    animator->SetController(controller);
    auto* runner = go->AddComponent<PlayerCtrl2>();
    auto* idler = go->AddComponent<PlayerCtrl>();
    engine->Step();
    runner->joystick_down = idler->joystick_down = true;
    runner->joystick_angl = 0;  // right
    engine->Step();
    EXPECT_NEAR(go->transform().position().x, 5 + 10 * 0.1f, 1e-3);
    EXPECT_TRUE(runner->isRun());
    EXPECT_TRUE(animator->GetBool("IsRun"));
    EXPECT_TRUE(idler->isRun());
    runner->joystick_down = idler->joystick_down = false;
    engine->Step();
    EXPECT_FALSE(runner->isRun());  // no agent: released means stopped
    EXPECT_FALSE(animator->GetBool("IsRun"));
    EXPECT_FALSE(idler->isRun());
}

}  // namespace
