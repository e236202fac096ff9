/*
 * Sends touches to the stage and checks where the joystick's knob goes, which angle it reports and
 * when it reports the end. The fixture records both events in lists, so tests can count them as
 * well as read them. Touches act at once, while the knob's way back to the centre needs engine
 * frames. One finger owns the stick from touch-down to lift, and its id is -1 in between.
 */
#include <cmath>

#include "WidgetFixture.h"
#include "shell/widgets/JoystickExtension.h"

using orvel::Vector2;

namespace {

class Joystick : public widgettest::App {
protected:
    void SetUp() override {
        AddPackage();
        // At (100, 300): the stick's centre rests at stage (250, 450).
        joy = Create<JoystickExtension>("Joystick", "joy", 100, 300);
        ASSERT_NE(joy, nullptr);
        moves = Record<float>(*joy, "onMove");
        ends = Record<int>(*joy, "onEnd");
    }
    ui::Element& Child(const char* name) { return *joy->GetChild(name); }
    // An element's position is its corner, so 45 is added each way to reach the middle: at rest
    // (105, 105) gives (150, 150), the stick's centre in local coordinates.
    Vector2 KnobCentre() { return Child("joystick_center").position() + Vector2(45, 45); }

    std::shared_ptr<JoystickExtension> joy;
    std::shared_ptr<std::vector<float>> moves;
    std::shared_ptr<std::vector<int>> ends;
};

TEST_F(Joystick, KnobStaysWithinTheRadiusAndTheTouchAreaFollowsPastTheRim) {
    struct Case {
        Vector2 drag;
        Vector2 knob;        // the knob's centre, local
        float angle;
        Vector2 touchArea;   // where the touch area moved
    } cases[] = {
        {{30, 0}, {180, 150}, 0, {0, 0}},
        {{0, 100}, {150, 215}, 90, {0, 35}},
        {{0, -100}, {150, 85}, -90, {0, -35}},
        {{-40, 0}, {110, 150}, 180, {0, 0}},
    };
    // The knob stops 65 from the centre and the touch area takes up the rest. A drag of 100 down
    // puts the knob at 150 + 65 = 215 and moves the area by 35; drags of 30 and 40 stay inside and
    // leave it in place.
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "drag " << c.drag.x << "," << c.drag.y);
        moves->clear();
        ui::Stage::TouchBegin(3, 250, 450);
        EXPECT_EQ(joy->touchId, 3);
        EXPECT_TRUE(Child("joystick_bg").visible()) << "the ring shows from the touch-down";
        ui::Stage::TouchMove(3, 250 + c.drag.x, 450 + c.drag.y);
        ASSERT_EQ(moves->size(), 1u);
        // Magnitudes are compared because 180 and -180 are the same direction.
        EXPECT_NEAR(std::fabs(moves->at(0)), std::fabs(c.angle), 1e-3);
        EXPECT_NEAR(KnobCentre().x, c.knob.x, 1e-3);
        EXPECT_NEAR(KnobCentre().y, c.knob.y, 1e-3);
        EXPECT_EQ(Child("joystick_touch").position(), c.touchArea);
        EXPECT_FLOAT_EQ(Child("joystick_center").alpha(), 1);
        EXPECT_FLOAT_EQ(Child("joystick_bgA").alpha(), 1);
        auto thumb = joy->GetChild<ui::Component>("joystick")->GetChild("thumb");
        EXPECT_TRUE(thumb->visible());
        EXPECT_NEAR(thumb->rotation(), moves->at(0), 1e-4);
        ui::Stage::TouchEnd(3, 250 + c.drag.x, 450 + c.drag.y);
        EXPECT_EQ(joy->touchId, -1);
        EXPECT_EQ(Child("joystick_touch").position(), Vector2(0, 0)) << "the touch area goes home";
        EXPECT_FALSE(thumb->visible());
        EXPECT_FALSE(Child("joystick_bg").visible());
        EXPECT_FLOAT_EQ(Child("joystick_center").alpha(), 0.65f);
        engine->RunFrames(6);  // 0.3 s: the knob is home
        EXPECT_NEAR(KnobCentre().x, 150, 1e-3);
        EXPECT_NEAR(KnobCentre().y, 150, 1e-3);
    }
    // Each of the four drags ended exactly once.
    EXPECT_EQ(ends->size(), 4u);
}

TEST_F(Joystick, FollowsOneFingerOnly) {
    ui::Stage::TouchBegin(1, 250, 450);
    // A second finger on the knob changes nothing; its moves and its lift are not followed.
    ui::Stage::TouchBegin(2, 250, 450);
    EXPECT_EQ(joy->touchId, 1);
    ui::Stage::TouchMove(2, 300, 450);
    ui::Stage::TouchEnd(2, 300, 450);
    EXPECT_TRUE(moves->empty());
    EXPECT_TRUE(ends->empty()) << "lifting another finger neither resets nor ends";
    EXPECT_EQ(joy->touchId, 1);

    // A finger elsewhere on the screen moving is not the stick's either.
    ui::Stage::TouchBegin(7, 1000, 100);
    ui::Stage::TouchMove(7, 1010, 100);
    EXPECT_TRUE(moves->empty());

    ui::Stage::TouchMove(1, 250, 500);  // followed outside the widget's own area too
    ui::Stage::TouchMove(1, 250, 900);
    EXPECT_EQ(moves->size(), 2u);
    ui::Stage::TouchEnd(1, 250, 900);
    EXPECT_EQ(ends->size(), 1u);
    ui::Stage::TouchMove(1, 300, 450);
    EXPECT_EQ(moves->size(), 2u) << "after the lift the stage handlers are gone";
}

// The touch lands 50 off the centre on both axes, yet without a move no angle is reported; the
// lift still raises the end event.
TEST_F(Joystick, DownAndUpWithoutMoveEndsOnce) {
    ui::Stage::TouchBegin(0, 200, 400);
    ui::Stage::TouchEnd(0, 200, 400);
    EXPECT_TRUE(moves->empty());
    EXPECT_EQ(ends->size(), 1u);
}

TEST_F(Joystick, NewTouchStopsTheReturnAnimation) {
    ui::Stage::TouchBegin(0, 250, 450);
    ui::Stage::TouchMove(0, 310, 450);
    ui::Stage::TouchEnd(0, 310, 450);
    EXPECT_TRUE(joy->returning());
    engine->RunFrames(2);  // 0.1 of 0.2 s
    Vector2 halfway = KnobCentre();
    // Released at 210 and heading for 150, the knob must be clearly between the two. The half-unit
    // margins avoid depending on the exact easing.
    EXPECT_GT(halfway.x, 150.5f);
    EXPECT_LT(halfway.x, 209.5f);
    ui::Stage::TouchBegin(1, 250, 450);
    EXPECT_FALSE(joy->returning());
    // Four frames are 0.2 s, enough for the old animation to finish, so an unchanged position
    // proves that it was stopped.
    engine->RunFrames(4);
    EXPECT_EQ(KnobCentre(), halfway) << "the knob stays where the new touch caught it";
}

TEST_F(Joystick, JoiningTheStageAgainReinitialises) {
    // A radius other than the default makes the reset visible, and the open touch checks that the
    // finger is dropped along with it.
    joy->radius = 20;
    ui::Stage::TouchBegin(0, 250, 450);
    joy->RemoveFromParent();
    ui::Root::Instance().AddChild(joy);
    EXPECT_EQ(joy->radius, JoystickExtension::kRadius);
    EXPECT_EQ(joy->touchId, -1);
    ui::Stage::TouchMove(0, 300, 450);
    EXPECT_TRUE(moves->empty()) << "the finger of before is forgotten";
}

}  // namespace
