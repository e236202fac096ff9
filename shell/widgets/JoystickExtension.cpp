/*
 * Turns a touch into a joystick direction and moves the knob to match. A touch on the area or the
 * knob subscribes to the stage, each move reports an angle through onMove, and the end resets the
 * parts before onEnd is called. touchId admits one finger at a time and is -1 when idle. The
 * centre is derived from the touch area's position, so moving that area moves the whole stick.
 */
#include "shell/widgets/JoystickExtension.h"

#include <cmath>

#include "ui/Button.h"
#include "ui/Stage.h"

namespace {
constexpr float kRadToDeg = 57.29578f;
}

void JoystickExtension::ConstructFromXML(const ui::XmlNode& xml) {
    ui::Component::ConstructFromXML(xml);
    onMove();
    onEnd();
    // The children are looked up each time the component enters the stage, not here.
    AddedToStage().Subscribe(this, [this](ui::EventContext&) { init(); });
}

void JoystickExtension::init() {
    button_ = GetChild<ui::Button>("joystick");
    thumb_ = button_ ? button_->GetChild("thumb") : nullptr;
    bg_ = GetChild("joystick_bg");
    bgA_ = GetChild("joystick_bgA");
    touchArea_ = GetChild("joystick_touch");
    center_ = GetChild("joystick_center");
    if (button_) button_->SetChangeStateOnClick(false);
    if (bg_) bg_->SetVisible(false);
    if (thumb_) thumb_->SetVisible(false);
    if (center_) center_->SetAlpha(kIdleAlpha);
    initPosition_ = touchArea_ ? touchArea_->position() + touchArea_->size() * 0.5f : orvel::Vector2(0, 0);
    // Removal from the stage only unsubscribes, so a touch cut off that way is forgotten here on
    // the next entry.
    touchId = -1;
    radius = kRadius;
    std::weak_ptr<const void> owner = weak_from_this();
    auto down = [this](ui::EventContext& context) { OnTouchDown(context); };
    if (touchArea_) touchArea_->TouchBegan().Subscribe(this, down, owner);
    if (center_) center_->TouchBegan().Subscribe(this, down, owner);
    RemovedFromStage().Subscribe(this, [this](ui::EventContext&) { UnsubscribeStage(); });
}

orvel::Vector2 JoystickExtension::center() const {
    // With an area of 400 by 400 at the origin initPosition_ is (200, 200); once the area has
    // moved to (30, 0) the centre is (230, 200).
    return (touchArea_ ? touchArea_->position() : orvel::Vector2(0, 0)) + initPosition_;
}

void JoystickExtension::OnTouchDown(ui::EventContext& context) {
    if (touchId != -1) return;
    touchId = context.touch.touchId;
    // A knob still gliding home would otherwise work against the new drag.
    returnTween_.Kill();
    if (bg_) bg_->SetVisible(true);
    std::weak_ptr<const void> owner = weak_from_this();
    ui::Stage::TouchMoved().Subscribe(this, [this](ui::EventContext& c) { OnTouchMove(c); }, owner);
    ui::Stage::TouchEnded().Subscribe(this, [this](ui::EventContext& c) { OnTouchEnd(c); }, owner);
}

void JoystickExtension::OnTouchMove(ui::EventContext& context) {
    if (touchId == -1 || context.touch.touchId != touchId) return;
    orvel::Vector2 p = GlobalToLocal({context.touch.x, context.touch.y});
    orvel::Vector2 c = center();
    orvel::Vector2 d = p - c;
    float m = glm::length(d);
    float r = float(radius);
    // Beyond the radius the knob stays on the rim. With radius 100 and an offset of (150, 0) it
    // sits at c + (100, 0). The division runs only when m exceeds r, so m is not zero there.
    orvel::Vector2 target = m <= r ? p : c + d / m * r;
    if (center_) {
        center_->SetVisible(true);
        PlaceKnob(target);
        center_->SetAlpha(1);
    }
    if (bgA_) bgA_->SetAlpha(1);
    // Degrees from -180 to 180: 0 points right and, with y growing downwards, 90 points down.
    float angle = std::atan2(d.y, d.x) * kRadToDeg;
    if (thumb_) {
        thumb_->SetRotation(angle);
        thumb_->SetVisible(true);
    }
    if (bg_) bg_->SetVisible(true);
    onMove().Call(angle, this);
    if (m > r && touchArea_) {
        // The area follows by the excess, 50 in the example above, so on the next move the centre
        // has caught up and the finger is just on the rim.
        orvel::Vector2 shift = d / m * (m - r);
        touchArea_->SetPosition(touchArea_->x() + shift.x, touchArea_->y() + shift.y);
    }
}

void JoystickExtension::OnTouchEnd(ui::EventContext& context) {
    if (touchId == -1 || context.touch.touchId != touchId) return;
    // Reset first, so that onEnd listeners find the stick idle.
    reset();
    onEnd().Call({}, this);
}

void JoystickExtension::reset() {
    touchId = -1;
    if (center_) {
        center_->SetVisible(true);
        center_->SetAlpha(kIdleAlpha);
    }
    if (thumb_) thumb_->SetVisible(false);
    if (bg_) bg_->SetVisible(false);
    if (bgA_) bgA_->SetAlpha(kIdleAlpha);
    // Has to happen before home is computed below, because center() depends on this position.
    if (touchArea_) touchArea_->SetPosition(0, 0);
    returnTween_.Kill();
    if (center_) {
        // Held weakly, so the tween does not keep the knob alive after the joystick is gone.
        std::weak_ptr<ui::Element> knob = center_;
        orvel::Vector2 home = center() - center_->size() * 0.5f;
        returnTween_ = tween::Animate(
                           [knob] { auto k = knob.lock(); return k ? k->position() : orvel::Vector2(0, 0); },
                           [knob](orvel::Vector2 v) { if (auto k = knob.lock()) k->SetPosition(v.x, v.y); },
                           home, kReturnSeconds)
                           .SetTarget(static_cast<const void*>(this));
    }
    UnsubscribeStage();
}

void JoystickExtension::UnsubscribeStage() {
    ui::Stage::TouchMoved().Unsubscribe(this);
    ui::Stage::TouchEnded().Unsubscribe(this);
}

void JoystickExtension::PlaceKnob(orvel::Vector2 centre) {
    // Positions refer to the top left corner, hence the half size. The caller has to check that
    // center_ is set.
    orvel::Vector2 at = centre - center_->size() * 0.5f;
    center_->SetPosition(at.x, at.y);
}
