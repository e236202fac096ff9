#include "tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using tween::Ease;
using tween::Evaluate;
constexpr double kPi = std::numbers::pi;

// Bounce's four parabolas, written out: 7.5625 * (t - c)^2 + k.
double Parabola(double t, double c, double k) { return 7.5625 * (t - c) * (t - c) + k; }

struct Point {
    Ease ease;
    double t;
    double expected;
};

// Expected values from the closed forms of each curve, evaluated by hand here rather than by
// the code under test.
const Point kPoints[] = {
    {Ease::Linear, 0.3, 0.3},
    {Ease::InSine, 0.5, 1 - std::cos(kPi / 4)},
    {Ease::OutSine, 0.5, std::sin(kPi / 4)},
    {Ease::InOutSine, 0.25, (1 - std::cos(kPi / 4)) / 2},
    {Ease::InOutSine, 0.5, 0.5},
    {Ease::InQuad, 0.5, 0.25},
    {Ease::OutQuad, 0.5, 0.75},
    {Ease::InOutQuad, 0.25, 0.125},
    {Ease::InOutQuad, 0.75, 0.875},
    {Ease::InCubic, 0.5, 0.125},
    {Ease::OutCubic, 0.5, 0.875},
    {Ease::InOutCubic, 0.75, 1 - 0.125 / 2},
    {Ease::InQuart, 0.5, 0.0625},
    {Ease::OutQuart, 0.5, 0.9375},
    {Ease::InOutQuart, 0.25, 8.0 / 256},
    {Ease::InQuint, 0.5, 1.0 / 32},
    {Ease::OutQuint, 0.5, 1 - 1.0 / 32},
    {Ease::InOutQuint, 0.75, 1 - 1.0 / 64},
    {Ease::InExpo, 0.5, 1.0 / 32},
    {Ease::OutExpo, 0.5, 1 - 1.0 / 32},
    {Ease::InOutExpo, 0.25, 1.0 / 64},
    {Ease::InCirc, 0.5, 1 - std::sqrt(0.75)},
    {Ease::OutCirc, 0.5, std::sqrt(0.75)},
    {Ease::InOutCirc, 0.25, (1 - std::sqrt(0.75)) / 2},
    // 2^(10t-10) * sin((10t - 10.75) * 2pi/3) at t = 0.5: sin(-11.5pi/3 ... ) reduces to sin(pi/6).
    {Ease::InElastic, 0.5, -(1.0 / 32) * 0.5},
    {Ease::OutElastic, 0.5, 1 + (1.0 / 32) * 0.5},
    {Ease::OutElastic, 0.1, 1 + 0.5 * 0.5},
    // (20t - 11.125) * 2pi/4.5 at t = 0.25 reduces to pi + 50 degrees.
    {Ease::InOutElastic, 0.25, (1.0 / 32) * std::sin(50 * kPi / 180) / 2},
    {Ease::InBack, 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)},
    {Ease::OutBack, 0.5, 1 + 0.25 * (-2.70158 * 0.5 + 1.70158)},
    {Ease::InOutBack, 0.25, 0.25 * ((1.70158 * 1.525 + 1) * 0.5 - 1.70158 * 1.525) / 2},
    {Ease::OutBounce, 0.2, Parabola(0.2, 0, 0)},
    {Ease::OutBounce, 0.5, Parabola(0.5, 1.5 / 2.75, 0.75)},
    {Ease::OutBounce, 0.8, Parabola(0.8, 2.25 / 2.75, 0.9375)},
    {Ease::OutBounce, 0.95, Parabola(0.95, 2.625 / 2.75, 0.984375)},
    {Ease::InBounce, 0.5, 1 - Parabola(0.5, 1.5 / 2.75, 0.75)},
    {Ease::InOutBounce, 0.25, (1 - Parabola(0.5, 1.5 / 2.75, 0.75)) / 2},
    // Flash: three half-waves by default, up, down, up.
    {Ease::Flash, 1.0 / 6, 0.5},
    {Ease::Flash, 1.0 / 3, 1},
    {Ease::Flash, 0.5, 0.5},
    {Ease::Flash, 2.0 / 3, 0},
    {Ease::InFlash, 0.5, 0.75},   // time 0.25 on the wave
    {Ease::OutFlash, 0.5, 0.25},  // time 0.75 on the wave
    {Ease::InOutFlash, 0.25, 0.375},  // time 0.125
    {Ease::Unset, 0.5, 0.75},     // the default curve
};

TEST(Ease, MatchesClosedForms) {
    for (const auto& p : kPoints)
        EXPECT_NEAR(Evaluate(p.ease, p.t), p.expected, 1e-9) << tween::EaseName(p.ease) << " at " << p.t;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (int n = 0; n < tween::kEaseCount; ++n) {
        Ease e = tween::EaseFromNumber(n);
        EXPECT_EQ(Evaluate(e, 0), 0.0) << tween::EaseName(e);
        EXPECT_EQ(Evaluate(e, 1), 1.0) << tween::EaseName(e);
        // Out of range and NaN progress clamp instead of extrapolating.
        EXPECT_EQ(Evaluate(e, -0.5), 0.0) << tween::EaseName(e);
        EXPECT_EQ(Evaluate(e, 7), 1.0) << tween::EaseName(e);
        EXPECT_EQ(Evaluate(e, std::nan("")), 0.0) << tween::EaseName(e);
        // Near the ends the curves are continuous with their end points.
        EXPECT_NEAR(Evaluate(e, 1e-7), 0.0, 1e-3) << tween::EaseName(e);
        EXPECT_NEAR(Evaluate(e, 1 - 1e-7), 1.0, 1e-3) << tween::EaseName(e);
    }
}

TEST(Ease, NumbersFollowTheScriptTable) {
    EXPECT_EQ(tween::EaseFromNumber(0), Ease::Unset);
    EXPECT_EQ(tween::EaseFromNumber(1), Ease::Linear);
    EXPECT_EQ(tween::EaseFromNumber(6), Ease::OutQuad);
    EXPECT_EQ(tween::EaseFromNumber(19), Ease::InOutExpo);
    EXPECT_EQ(tween::EaseFromNumber(24), Ease::OutElastic);
    EXPECT_EQ(tween::EaseFromNumber(30), Ease::OutBounce);
    EXPECT_EQ(tween::EaseFromNumber(32), Ease::Flash);
    EXPECT_EQ(tween::EaseFromNumber(35), Ease::InOutFlash);
    EXPECT_EQ(tween::EaseFromNumber(36), Ease::Unset);
    EXPECT_EQ(tween::EaseFromNumber(-1), Ease::Unset);
    EXPECT_EQ(tween::EaseName(Ease::InOutBack), "InOutBack");
}

TEST(Ease, OvershootingCurvesLeaveTheRangeOnTheRightSide) {
    EXPECT_LT(Evaluate(Ease::InBack, 0.2), 0);    // pulls back first
    EXPECT_GT(Evaluate(Ease::OutBack, 0.8), 1);   // overshoots the end
    EXPECT_LT(Evaluate(Ease::InOutBack, 0.1), 0);
    EXPECT_GT(Evaluate(Ease::InOutBack, 0.9), 1);
    EXPECT_GT(Evaluate(Ease::OutElastic, 0.1), 1);
    EXPECT_LT(Evaluate(Ease::InElastic, 0.9), 0);
    for (double t = 0; t <= 1; t += 0.01) {
        EXPECT_GE(Evaluate(Ease::OutBounce, t), 0);
        EXPECT_LE(Evaluate(Ease::OutBounce, t), 1 + 1e-12);
    }
}

TEST(Ease, ParametersChangeTheCurve) {
    // A larger overshoot pulls back further; zero overshoot makes InBack a plain cubic.
    EXPECT_LT(Evaluate(Ease::InBack, 0.3, 3), Evaluate(Ease::InBack, 0.3));
    EXPECT_NEAR(Evaluate(Ease::InBack, 0.5, 0), 0.125, 1e-12);
    // Elastic amplitude below 1 is raised to 1; a different period moves the wave.
    EXPECT_DOUBLE_EQ(Evaluate(Ease::OutElastic, 0.3, 0.2), Evaluate(Ease::OutElastic, 0.3));
    EXPECT_NE(Evaluate(Ease::OutElastic, 0.3, 1, 0.5), Evaluate(Ease::OutElastic, 0.3));
    // An even flash count ends where it started.
    EXPECT_EQ(Evaluate(Ease::Flash, 1, 2), 0);
    EXPECT_NEAR(Evaluate(Ease::Flash, 0.5, 2), 1, 1e-12);
    EXPECT_NEAR(Evaluate(Ease::Flash, 0.5, 1), 0.5, 1e-12);
}

}  // namespace
