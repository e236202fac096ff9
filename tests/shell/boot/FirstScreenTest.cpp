/*
 * Checks that the first scene gives way to "main" in the first frame that lies more than one
 * second after the load began, for several frame lengths.
 */
#include <gtest/gtest.h>

#include "orvel/GameObject.h"
#include "orvel/Scene.h"
#include "orvel/Time.h"
#include "shell/boot/FirstScreen.h"
#include "shell/boot/Main.h"
#include "tests/shell/boot/BootTestApp.h"

namespace {

// Frame times for which the one-second mark falls between frames and exactly on one.
class FirstSceneHold : public ::testing::TestWithParam<double> {};

TEST_P(FirstSceneHold, MainReplacesTheFirstSceneOnlyAfterMoreThanOneSecond) {
    const double dt = GetParam();
    boottest::BootApp app(2340, 1080, dt);
    app.engine->LoadFirstScene();
    app.engine->Step();
    ASSERT_EQ(orvel::SceneManager::GetActiveScene().name(), "first");
    app.engine->Step();  // FirstScreen starts the load
    auto* first = orvel::GameObject::Find("FirstScreen")->GetComponent<FirstScreen>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->asyncOp, nullptr);
    EXPECT_EQ(first->waitTime, 1);
    const double started = first->lastTime;
    // Kept separately because the FirstScreen component is gone once "main" has replaced its
    // scene.
    auto op = first->asyncOp;

    double previous = orvel::Time::time();
    // The cap of 200 frames ends the loop if the scene never changes. After the loop, previous
    // holds the time just before the switching frame.
    for (int frame = 0; frame < 200 && orvel::SceneManager::GetActiveScene().name() == "first"; ++frame) {
        previous = orvel::Time::time();
        app.engine->Step();
        if (orvel::SceneManager::GetActiveScene().name() == "first") {
            // Read long ago, held back until the second is over.
            EXPECT_FLOAT_EQ(op->progress(), 0.9f);
            EXPECT_LE(orvel::Time::time() - started, 1.0 + 1e-9);
        }
    }
    ASSERT_EQ(orvel::SceneManager::GetActiveScene().name(), "main");
    EXPECT_GT(orvel::Time::time() - started, 1.0);
    EXPECT_LE(previous - started, 1.0 + 1e-9);  // the first frame past the second
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(orvel::GameObject::Find("FirstScreen"), nullptr);
    EXPECT_NE(Main::inst(), nullptr);
    EXPECT_EQ(app.Count("FirstScreen: \"main\" replaces the first scene"), 1);
}

// With 0.25 the fourth frame lands on exactly 1.0 and still holds, and the switch comes at 1.25.
// With 0.3 the scene holds at 0.9 and switches at 1.2.
INSTANTIATE_TEST_SUITE_P(FrameTimes, FirstSceneHold, ::testing::Values(1.0 / 30, 0.25, 0.5, 0.3));

}  // namespace
