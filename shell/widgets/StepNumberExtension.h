#pragma once
// A number field with minus and plus buttons that repeat every 0.3 seconds while held (children
// "value", "minus", "plus"). Each change raises "onChange" with the new number.
#include <cstdint>
#include <memory>

#include "ui/Component.h"

class StepNumberExtension : public ui::Component {
public:
    static constexpr double kRepeatSeconds = 0.3;

    int32_t value() const { return value_; }
    void SetValue(int32_t v);
    int32_t min() const { return min_; }
    void SetMin(int32_t v);
    int32_t max() const { return max_; }
    void SetMax(int32_t v);

    ui::Event& onChange() { return GetEvent("onChange"); }
    int autoStep() const { return autoStep_; }

    void ConstructFromXML(const ui::XmlNode& xml) override;

private:
    void Press(int step);
    void Step(int step);
    void Tick(double deltaTime);

    int32_t value_ = 0, min_ = 0, max_ = 9999;
    int autoStep_ = 0;
    double autoTime_ = 0;
    std::shared_ptr<ui::Element> text_;
};
