#pragma once
// A progress bar: its child "title" shows the progress as text, its child "bar" is stretched to
// the fraction done (from the bar's designed width).
#include <string>

#include "ui/Component.h"

namespace ui {

enum class ProgressTitleType { Percent, ValueAndMax, Value, Max };

class ProgressBar : public Component {
public:
    double min() const { return min_; }
    double max() const { return max_; }
    double value() const { return value_; }
    void SetMin(double min);
    void SetMax(double max);
    void SetValue(double value);
    ProgressTitleType titleType() const { return titleType_; }
    void SetTitleType(ProgressTitleType type);
    // The text the title shows: "45%", "0/120", ...
    std::string titleText() const;

    void Setup(const XmlNode& node) override;
    void ConstructFromXML(const XmlNode& xml) override;

private:
    void Update();
    double min_ = 0, max_ = 100, value_ = 0;
    ProgressTitleType titleType_ = ProgressTitleType::Percent;
    float barFullWidth_ = -1;
};

}  // namespace ui
