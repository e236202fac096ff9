#pragma once
// The on-screen stick (the item "Joystick" of the package "buildin"). It follows one finger:
// the knob stays within `radius` of the stick's centre, the arrow turns to the drag angle, and
// past the rim the touch area itself follows the finger. Each move raises "onMove" with the
// angle in degrees (0 right, 90 down, -90 up, 180 left); lifting the finger raises "onEnd".
//
// Named children: "joystick" (a button holding the arrow "thumb"), "joystick_bg" (the ring in
// use), "joystick_bgA" (the idle ring), "joystick_touch" (the touch area, at the origin),
// "joystick_center" (the knob).
#include <memory>

#include "orvel/Math.h"
#include "tween/Tween.h"
#include "ui/Component.h"

namespace ui {
class Button;
}

class JoystickExtension : public ui::Component {
public:
    static constexpr int kRadius = 65;
    static constexpr float kIdleAlpha = 0.65f;
    static constexpr double kReturnSeconds = 0.2;

    int radius = kRadius;
    int touchId = -1;

    ui::Event& onMove() { return GetEvent("onMove"); }
    ui::Event& onEnd() { return GetEvent("onEnd"); }

    void ConstructFromXML(const ui::XmlNode& xml) override;
    // Looks up the children and sets the idle state (also run each time it joins the stage).
    void init();
    // Back to idle: the knob animates home, the stage-wide handlers go.
    void reset();

    // The stick's centre in local units, and whether the knob's return animation runs.
    orvel::Vector2 center() const;
    bool returning() const { return returnTween_.IsActive(); }

private:
    void OnTouchDown(ui::EventContext& context);
    void OnTouchMove(ui::EventContext& context);
    void OnTouchEnd(ui::EventContext& context);
    void UnsubscribeStage();
    void PlaceKnob(orvel::Vector2 centre);

    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Element> thumb_, bg_, bgA_, touchArea_, center_;
    orvel::Vector2 initPosition_{0, 0};
    tween::Tween returnTween_;
};
