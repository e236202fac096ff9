/*
 * Keeps a number within bounds, shows it and steps it while a button is held. A press steps once
 * and arms autoStep_, Tick repeats that step, and the end of the touch disarms it. Each route to a
 * new value ends in SetValue.
 */
#include "shell/widgets/StepNumberExtension.h"

#include <algorithm>
#include <climits>
#include <string>

#include "orvel/Log.h"
#include "orvel/Time.h"
#include "ui/Stage.h"

void StepNumberExtension::ConstructFromXML(const ui::XmlNode& xml) {
    ui::Component::ConstructFromXML(xml);
    onChange();
    text_ = GetChild("value");
    std::weak_ptr<const void> owner = weak_from_this();
    if (auto minus = GetChild("minus")) minus->TouchBegan().Subscribe(this, [this](ui::EventContext&) { Press(-1); }, owner);
    if (auto plus = GetChild("plus")) plus->TouchBegan().Subscribe(this, [this](ui::EventContext&) { Press(+1); }, owner);
    TouchEnded().Subscribe(this, [this](ui::EventContext&) {
        autoStep_ = 0;
        autoTime_ = 0;
    });
    ui::Timers::AddUpdate([this](double dt) { Tick(dt); }, owner);
}

// Compared before clamping: pushing past a bound while at it raises onChange again.
void StepNumberExtension::SetValue(int32_t v) {
    if (v == value_) return;
    // std::clamp needs low <= high; with min 10 and max 5 the upper bound becomes 10, so the
    // minimum wins.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    if (!text_) return;
    orvel::Log::Info(std::to_string(value_) + "  " + std::to_string(orvel::Time::time()));
    text_->SetText(std::to_string(value_));
    onChange().Call(value_, this);
}

void StepNumberExtension::SetMin(int32_t v) {
    min_ = v;
    // min_ is stored first because SetValue clamps against it.
    if (value_ < min_) SetValue(min_);
}

void StepNumberExtension::SetMax(int32_t v) {
    max_ = v;
    if (value_ > max_) SetValue(max_);
}

void StepNumberExtension::Step(int step) {
    // No wrap-around at the ends of the 32-bit range.
    int64_t next = std::clamp<int64_t>(int64_t(value_) + step, INT32_MIN, INT32_MAX);
    SetValue(int32_t(next));
}

void StepNumberExtension::Press(int step) {
    Step(step);
    autoStep_ = step;
    autoTime_ = 0;
}

void StepNumberExtension::Tick(double deltaTime) {
    if (autoStep_ == 0) return;
    autoTime_ += deltaTime;
    // Subtracting keeps the remainder: two ticks of 0.25 make 0.5, giving one step and leaving
    // 0.2. A long frame still steps only once; the rest carries over to later ticks.
    if (autoTime_ > kRepeatSeconds) {
        autoTime_ -= kRepeatSeconds;
        Step(autoStep_);
    }
}
