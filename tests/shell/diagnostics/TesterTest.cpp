// The test driver: it finds the scene's "Player", points the follow camera at it and walks it
// with the joystick relative to the camera.
#include "shell/diagnostics/Tester.h"

#include <gtest/gtest.h>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Scene.h"
#include "orvel/anim/Animator.h"
#include "orvel/anim/AnimatorController.h"
#include "orvel/render/Camera.h"
#include "shell/camera/CameraCtrl.h"
#include "shell/diagnostics/TestComponents.h"
#include "ui/Component.h"
#include "ui/Event.h"

namespace {

class TesterTest : public ::testing::Test {
protected:
    // Each frame is a tenth of a second, so ten frames make one second of walking.
    orvel::Engine engine{[] {
        orvel::EngineOptions o;
        o.fixedDelta = 0.1;
        return o;
    }()};
    orvel::GameObject* eye = orvel::GameObject::Create("eye");
    orvel::GameObject* player = orvel::GameObject::Create("Player");
    Tester* tester = orvel::GameObject::Create("Tester")->AddComponent<Tester>();

    // Tags the camera before any test calls FindPlayer, which sets up the follow camera on it.
    TesterTest() {
        eye->SetTag("MainCamera");
        eye->AddComponent<orvel::Camera>();
        // Looking along +z from behind and above.
        eye->transform().SetPosition({0, 5, -10});
        // Comes after the position, because the direction to the target depends on it.
        eye->transform().LookAt({0, 0, 0});
        engine.Step();
    }
};

TEST_F(TesterTest, FindsThePlayerAndSetsUpTheFollowCamera) {
    tester->FindPlayer();
    ASSERT_EQ(tester->tr.Get(), player);
    // The fixture adds no CameraCtrl, so this one was put on the camera by FindPlayer.
    auto* follow = eye->GetComponent<CameraCtrl>();
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->targetObj.Get(), player);
    EXPECT_FLOAT_EQ(follow->maxDist, 6.5f);
    EXPECT_FLOAT_EQ(follow->cameraInitRotation, 215);
    EXPECT_FLOAT_EQ(follow->initDist, 150);

    // Destroy takes effect with the frame, so a step is needed before searching again.
    orvel::Destroy(player);
    engine.Step();
    tester->FindPlayer();
    // A search that finds nothing clears the old target and does not keep it.
    EXPECT_FALSE(tester->tr);
}

TEST_F(TesterTest, TheJoystickWalksThePlayerAlongTheCamerasView) {
    auto controller = std::make_shared<orvel::AnimatorController>();
    // The animator can hold "IsRun" only if its controller declares that parameter.
    controller->parameters.push_back({"IsRun", orvel::AnimatorParameterType::Bool, 0});
    // The animator sits on a child of the player, so the tester has to look below the player to
    // find it.
    auto* animator = orvel::GameObject::Create("Model", &player->transform())->AddComponent<orvel::Animator>();
    animator->SetController(controller);
    auto joystick = std::make_shared<ui::Component>();
    tester->BindJoystick(joystick);
    tester->FindPlayer();
    engine.Step();  // the follow camera takes its place behind the player
    // The camera looks down at the player but walking stays level, so height is dropped and the
    // length set back to 1: (0, -3, 4) becomes (0, 0, 1). A vertical vector would have no length
    // left to normalise.
    auto flat = [](orvel::Vector3 v) { v.y = 0; return glm::normalize(v); };
    auto expectNear = [](orvel::Vector3 a, orvel::Vector3 b) {
        EXPECT_NEAR(glm::distance(a, b), 0, 0.05) << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
    };
    orvel::Vector3 start = player->transform().position();
    // Read before the walk begins, since the camera follows the player.
    orvel::Vector3 forward = flat(eye->transform().forward());
    joystick->GetEvent("onMove").Call(-90.f, joystick.get());  // up on the stick: the camera's forward
    engine.RunFrames(10);         // one second at moveSpeed 10
    // Ten steps of 0.1 seconds at speed 10 make 10 units.
    expectNear(player->transform().position(), start + forward * 10.f);
    EXPECT_TRUE(tester->IsRun());
    EXPECT_TRUE(animator->GetBool("IsRun"));

    start = player->transform().position();
    orvel::Vector3 right = flat(eye->transform().right());
    // Calls the handler directly, without the joystick event. Angle 0 is to the right, where -90
    // was forward.
    tester->OnJoystickMove(0);  // right
    engine.RunFrames(5);
    // Five steps of 0.1 seconds at speed 10 make 5 units, counted from the new start.
    expectNear(player->transform().position(), start + right * 5.f);
    // Letting go ends the run for the tester and the animator, and the player then stays where it
    // is.
    joystick->GetEvent("onEnd").Call({}, joystick.get());
    start = player->transform().position();
    engine.RunFrames(3);
    EXPECT_FALSE(tester->IsRun());
    EXPECT_FALSE(animator->GetBool("IsRun"));
    expectNear(player->transform().position(), start);
}

TEST(TesterSceneTest, LoadingASceneFindsItsPlayerTwoSecondsLater) {
    orvel::EngineOptions o;
    o.fixedDelta = 0.1;
    // LoadScene takes an index into this list: 1 is "Field", and 7 lies past its end.
    o.buildScenes = {"Lobby", "Field"};
    orvel::Engine engine(o);
    // Builds each scene on request. Only "Field" holds a player, so finding one proves that the
    // right scene was loaded.
    orvel::SceneManager::AddSceneSource([](const std::string& name, std::string&) -> std::optional<orvel::SceneDesc> {
        orvel::SceneDesc scene;
        if (name == "Field") scene.objects.emplace_back().name = "Player";
        return scene;
    });
    orvel::GameObject* eye = orvel::GameObject::Create("eye");
    eye->SetTag("MainCamera");
    eye->AddComponent<orvel::Camera>();
    // The camera has to survive the scene change, because the follow camera is put on it
    // afterwards.
    orvel::DontDestroyOnLoad(eye);
    Tester* tester = orvel::GameObject::Create("Tester")->AddComponent<Tester>();
    engine.Step();
    tester->LoadScene(1);
    tester->LoadScene(7);  // no such scene: nothing happens
    // One second: the scene is active but the two-second wait is not over. The 15 frames further
    // down bring it to 2.5 seconds.
    engine.RunFrames(10);
    EXPECT_EQ(orvel::SceneManager::GetActiveScene().name(), "Field");
    EXPECT_FALSE(tester->tr);  // still waiting
    engine.RunFrames(15);
    ASSERT_TRUE(tester->tr);
    EXPECT_EQ(tester->tr->name(), "Player");
    EXPECT_TRUE(eye->GetComponent<CameraCtrl>());
    EXPECT_EQ(Tester::inst(), tester);  // kept across the load
}

TEST_F(TesterTest, ASecondTesterRemovesItsObject) {
    orvel::GameObject::Create("Second")->AddComponent<Tester>();
    engine.Step();
    EXPECT_EQ(Tester::inst(), tester);
    // The second tester takes its object with it, and the first remains the instance.
    EXPECT_FALSE(orvel::GameObject::Find("Second"));
}

TEST(TestShaderTest, RendersItsCamera118TimesAFrame) {
    orvel::EngineOptions o;
    o.fixedDelta = 0.1;
    orvel::Engine engine(o);
    auto* go = orvel::GameObject::Create("Load");
    go->AddComponent<orvel::Camera>();
    go->AddComponent<TestShader>();
    int renders = 0;
    // Called for each camera render, so counting the calls counts the renders.
    orvel::Camera::SetScenePainter([&](orvel::Camera&, orvel::RenderTexture&) { ++renders; });
    engine.Step();
    // The first frame is left out of the count, so its start-up cannot affect the result.
    renders = 0;
    engine.Step();
    // The painter is set statically and refers to a local counter, so it is removed before the
    // test ends.
    orvel::Camera::SetScenePainter({});
    // With 118 renders from the component, the total is 119.
    EXPECT_EQ(renders, TestShader::kRendersPerFrame + 1);  // and the frame's own render
}

}  // namespace
