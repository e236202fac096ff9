/*
 * Checks the two uses of the touch pad: drags that report movement per axis, and short taps that
 * pick what lies under the finger. The scene has a camera looking straight down, and tests put
 * boxes beneath it to be hit. Movement, terrain hits and object hits go to separate lists, so a
 * test can also see that an event did not come.
 */
#include "WidgetFixture.h"
#include "orvel/GameObject.h"
#include "orvel/physics/Collider.h"
#include "orvel/render/Camera.h"
#include "shell/widgets/TouchPadExtension.h"
#include "shell/world/MoveCtrl.h"

using orvel::Vector3;

namespace {

class TouchPad : public widgettest::App {
protected:
    void SetUp() override {
        AddPackage();
        pad = Create<TouchPadExtension>("TouchPad", "pad");
        ASSERT_NE(pad, nullptr);
        dx = Record<float>(*pad, "onChangeX");
        dy = Record<float>(*pad, "onChangeY");
        terrain = Record<Vector3>(*pad, "onHitTerrain");
        objs = Record<double>(*pad, "onHitObj");
        // Looking straight down at the origin from 20 up: the screen's centre sees (0, 0, 0).
        auto* eye = orvel::GameObject::Create("Camera");
        eye->SetTag("MainCamera");
        eye->transform().SetPosition({0, 20, 0});
        // The view runs along the y axis, so y cannot serve as the up direction; z is given
        // instead.
        eye->transform().LookAt({0, 0, 0}, {0, 0, 1});
        eye->AddComponent<orvel::Camera>();
    }
    orvel::GameObject* Box(const char* name, int layer, Vector3 at) {
        auto* go = orvel::GameObject::Create(name);
        go->SetLayer(layer);
        go->transform().SetPosition(at);
        go->AddComponent<orvel::BoxCollider>();  // a unit cube
        return go;
    }
    void Tap(int finger, double seconds) {
        ui::Stage::TouchBegin(finger, 640, 360);
        // Turns seconds into whole frames. The added half rounds to the nearest, so a quotient
        // just below 3 still gives 3 frames for 0.15 s.
        engine->RunFrames(uint64_t(seconds / 0.05 + 0.5));
        ui::Stage::TouchEnd(finger, 640, 360);
    }

    std::shared_ptr<TouchPadExtension> pad;
    std::shared_ptr<std::vector<float>> dx, dy;
    std::shared_ptr<std::vector<Vector3>> terrain;
    std::shared_ptr<std::vector<double>> objs;
};

TEST_F(TouchPad, SmallMovesAddUpToOneUnit) {
    ui::Stage::TouchBegin(4, 100, 100);
    ui::Stage::TouchMove(4, 100.6f, 100);
    EXPECT_TRUE(dx->empty());
    // The first 0.6 stays below one unit but is not lost: the next 0.6 brings the sum to 1.2,
    // which is reported in one piece.
    ui::Stage::TouchMove(4, 101.2f, 100);
    ASSERT_EQ(dx->size(), 1u);
    EXPECT_NEAR(dx->at(0), 1.2f, 1e-4);
    ui::Stage::TouchMove(4, 101.2f, 95);
    ASSERT_EQ(dy->size(), 1u);
    EXPECT_FLOAT_EQ(dy->at(0), -5) << "up is negative";
    // Other fingers (one on the joystick, one on the pad as well) report nothing.
    ui::Stage::TouchBegin(5, 300, 300);
    ui::Stage::TouchMove(5, 340, 340);
    ui::Stage::TouchMove(9, 500, 500);
    EXPECT_EQ(dx->size() + dy->size(), 2u);
    EXPECT_EQ(pad->touchId(), 4);
}

TEST_F(TouchPad, ShortTapsPickTerrainOrActorsAndLongOnesDoNot) {
    // The cube is centred half a unit below zero, so its top face lies at y = 0, the height the
    // hit must report.
    auto* ground = Box("Ground", 8, {0, -0.5f, 0});
    Tap(0, 0.25);
    EXPECT_TRUE(terrain->empty()) << "held past 0.2 s: a drag";
    Tap(0, 0.15);
    ASSERT_EQ(terrain->size(), 1u);
    EXPECT_NEAR(terrain->at(0).y, 0, 1e-3);

    // At height 3 the actor stands between the camera at 20 and the ground, so the tap meets it
    // first.
    auto* actor = Box("Actor", 9, {0, 3, 0});
    actor->AddComponent<MoveCtrl>()->objId = 4711;
    Tap(1, 0.1);
    ASSERT_EQ(objs->size(), 1u);
    EXPECT_EQ(objs->at(0), 4711);

    orvel::DestroyImmediate(actor);
    Box("Crate", 9, {0, 3, 0});  // on the actor layer, no movement controller
    // The nearest hit ends the search: the crate has no id to report, and the ground behind it is
    // not tried instead.
    Tap(2, 0.1);
    EXPECT_EQ(objs->size(), 1u);
    EXPECT_EQ(terrain->size(), 1u) << "the crate hides the ground";

    orvel::DestroyImmediate(orvel::GameObject::Find("Crate"));
    orvel::DestroyImmediate(ground);
    Tap(3, 0.1);  // open sky
    // Still one terrain hit and one object hit from before, so the tap into nothing added none.
    EXPECT_EQ(terrain->size() + objs->size(), 2u);
}

}  // namespace
