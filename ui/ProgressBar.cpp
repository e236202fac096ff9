/*
 * Keeps the title text and bar width of a progress bar in step with its range and value. The
 * setters, Setup and ConstructFromXML all end in Update, which writes to the children named
 * "title" and "bar" and skips one that is not there.
 */
#include "ui/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/XmlNode.h"

namespace ui {

namespace {
std::string FormatNumber(double v) {
    // Values within 1e-9 of a whole number print without decimals, others with at most two: 2.5
    // gives "2.5", and 2.999 is rounded to "3.00" and stripped to "3".
    if (std::fabs(v - std::round(v)) < 1e-9) return std::to_string(static_cast<long long>(std::llround(v)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

void ProgressBar::SetMin(double min) {
    min_ = min;
    Update();
}

void ProgressBar::SetMax(double max) {
    max_ = max;
    Update();
}

void ProgressBar::SetValue(double value) {
    value_ = value;
    Update();
}

void ProgressBar::SetTitleType(ProgressTitleType type) {
    titleType_ = type;
    Update();
}

std::string ProgressBar::titleText() const {
    switch (titleType_) {
        case ProgressTitleType::Percent: {
            double range = max_ - min_;
            double fraction = range > 0 ? std::clamp((value_ - min_) / range, 0.0, 1.0) : 0.0;
            // Rounding down keeps 99.9 at "99%". The small addition offsets floating-point error:
            // 29 of 100 comes out as 28.999999999999996, which would otherwise show as 28.
            return std::to_string(static_cast<int>(std::floor(fraction * 100 + 1e-9))) + "%";
        }
        case ProgressTitleType::ValueAndMax: return FormatNumber(value_) + "/" + FormatNumber(max_);
        case ProgressTitleType::Value: return FormatNumber(value_);
        case ProgressTitleType::Max: return FormatNumber(max_);
    }
    return {};
}

void ProgressBar::Update() {
    if (auto title = GetChild("title")) title->SetText(titleText());
    if (auto bar = GetChild("bar")) {
        // Measured once, before the first SetWidth. Measuring again at half progress would take a
        // 200 wide bar, now 100, as full and shrink it to 50.
        if (barFullWidth_ < 0) barFullWidth_ = bar->initWidth() > 0 ? bar->initWidth() : bar->width();
        double range = max_ - min_;
        double fraction = range > 0 ? std::clamp((value_ - min_) / range, 0.0, 1.0) : 0.0;
        bar->SetWidth(float(barFullWidth_ * fraction));
    }
}

void ProgressBar::Setup(const XmlNode& node) {
    Component::Setup(node);
    // Absent attributes keep their values, so a second Setup for a placed item changes only what
    // it names.
    if (node.Has("min")) min_ = node.GetFloat("min");
    if (node.Has("max")) max_ = node.GetFloat("max", 100);
    if (node.Has("value")) value_ = node.GetFloat("value");
    if (auto* v = node.Find("titleType"))
        titleType_ = *v == "valueAndMax" ? ProgressTitleType::ValueAndMax : *v == "value" ? ProgressTitleType::Value
                   : *v == "max" ? ProgressTitleType::Max : ProgressTitleType::Percent;
    Update();
}

void ProgressBar::ConstructFromXML(const XmlNode& xml) {
    Component::ConstructFromXML(xml);
    Update();
}

}  // namespace ui
