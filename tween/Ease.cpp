/*
 * Maps progress to eased progress without keeping state. Evaluate settles the default curve and
 * the two end points first, then hands the open interval between them to a small helper per
 * family, filling in curve parameters that are NaN or out of range. The helpers can therefore rely
 * on 0 < t < 1 and on usable parameters.
 */
#include "tween/Ease.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tween {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBackOvershoot = 1.70158;
constexpr double kElasticPeriod = 0.3;
constexpr double kElasticInOutPeriod = 0.45;
constexpr int kDefaultFlashes = 3;

// Indexed by the numeric value of Ease, so the order must follow the enum exactly; a new curve
// needs its entry at the same position.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Unset",     "Linear",     "InSine",       "OutSine",   "InOutSine",  "InQuad",     "OutQuad",
    "InOutQuad", "InCubic",    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",   "InOutQuart",
    "InQuint",   "OutQuint",   "InOutQuint",   "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",
    "OutCirc",   "InOutCirc",  "InElastic",    "OutElastic", "InOutElastic", "InBack",  "OutBack",
    "InOutBack", "InBounce",   "OutBounce",    "InOutBounce", "Flash",    "InFlash",    "OutFlash",
    "InOutFlash",
};

double Pow(double t, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

double InPow(double t, int n) { return Pow(t, n); }
double OutPow(double t, int n) { return 1 - Pow(1 - t, n); }
double InOutPow(double t, int n) {
    return t < 0.5 ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(-2 * t + 2, n) / 2;
}

// Four parabolas, each reaching 1 where the next one takes over. As d * d equals n, the first one
// hits 1 exactly at t = 1 / d; the later ones dip to 0.75, 0.9375 and 0.984375.
double OutBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// Elastic after the usual decaying-sine form: amplitude a (>= 1) and period p (share of the
// duration); the phase shift s makes the curve pass through its end points.
double ElasticShift(double a, double p) { return p / (2 * kPi) * std::asin(1 / a); }

// OutElastic turned around in time and value. The amplitude must be at least 1, since the shift
// takes the arc sine of 1 / a; Evaluate sees to that.
double InElastic(double t, double a, double p) {
    double s = ElasticShift(a, p);
    double u = t - 1;
    return -(a * std::pow(2, 10 * u) * std::sin((u - s) * 2 * kPi / p));
}

double OutElastic(double t, double a, double p) {
    double s = ElasticShift(a, p);
    return a * std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) + 1;
}

// At the middle u is 0 and the sine is -1 / a, so the second half starts at -0.5 + 1 = 0.5.
double InOutElastic(double t, double a, double p) {
    double s = ElasticShift(a, p);
    double u = 2 * t - 1;
    if (u < 0) return -0.5 * a * std::pow(2, 10 * u) * std::sin((u - s) * 2 * kPi / p);
    return 0.5 * a * std::pow(2, -10 * u) * std::sin((u - s) * 2 * kPi / p) + 1;
}

// Goes below 0 before it rises: with s = 1.70158, t = 0.5 gives 0.25 * (1.35079 - 1.70158), about
// -0.088.
double InBack(double t, double s) { return t * t * ((s + 1) * t - s); }
double OutBack(double t, double s) { double u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
double InOutBack(double t, double s) {
    s *= 1.525;
    double u = 2 * t;
    if (u < 1) return u * u * ((s + 1) * u - s) / 2;
    u -= 2;
    return (u * u * ((s + 1) * u + s) + 2) / 2;
}

// Flash: the value blinks between start and end `flashes` times (a triangle wave of that many
// half-waves). The In/Out variants warp time, so the blinking speeds up or slows down.
double FlashWave(double t, int flashes) {
    double x = t * flashes;
    double k = std::floor(x);
    double f = x - k;
    // Reached when x is the full count. The result is then the end of the last half-wave: 1 for an
    // odd count, 0 for an even one.
    if (k >= flashes) return flashes % 2 == 1 ? 1 : 0;
    return static_cast<int64_t>(k) % 2 == 0 ? f : 1 - f;
}

int FlashCount(double overshoot) {
    if (std::isnan(overshoot)) return kDefaultFlashes;
    double n = std::round(overshoot);
    // Zero and negative counts become 1. The cap comes before the cast because converting a huge
    // or infinite double to int is undefined.
    if (!(n >= 1)) return 1;
    return n > 1000 ? 1000 : static_cast<int>(n);
}

double Param(double value, double fallback) { return std::isnan(value) ? fallback : value; }

}  // namespace

Ease EaseFromNumber(int number) {
    if (number < 0 || number >= kEaseCount) return Ease::Unset;
    return static_cast<Ease>(number);
}

std::string_view EaseName(Ease ease) {
    auto i = static_cast<size_t>(ease);
    return i < kNames.size() ? kNames[i] : "Unset";
}

double Evaluate(Ease ease, double t, double overshoot, double period) {
    // Resolved first, so that the end-point rules and the switch see the real curve.
    if (ease == Ease::Unset) ease = DefaultEase;
    bool flash = ease >= Ease::Flash && ease <= Ease::InOutFlash;
    if (!(t > 0)) return 0;  // also NaN
    // Exact ends matter because some formulas miss them slightly: OutExpo at 1 would give 1 -
    // 1/1024.
    if (t >= 1) return flash && FlashCount(overshoot) % 2 == 0 ? 0 : 1;

    switch (ease) {
        case Ease::Unset:
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return InPow(t, 2);
        case Ease::OutQuad: return OutPow(t, 2);
        case Ease::InOutQuad: return InOutPow(t, 2);
        case Ease::InCubic: return InPow(t, 3);
        case Ease::OutCubic: return OutPow(t, 3);
        case Ease::InOutCubic: return InOutPow(t, 3);
        case Ease::InQuart: return InPow(t, 4);
        case Ease::OutQuart: return OutPow(t, 4);
        case Ease::InOutQuart: return InOutPow(t, 4);
        case Ease::InQuint: return InPow(t, 5);
        case Ease::OutQuint: return OutPow(t, 5);
        case Ease::InOutQuint: return InOutPow(t, 5);
        case Ease::InExpo: return std::pow(2, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
        case Ease::InElastic:
        case Ease::OutElastic:
        case Ease::InOutElastic: {
            double a = Param(overshoot, 1);
            // Written as a negation so that anything not known to be in range, NaN included, falls
            // back; the period check below works the same way.
            if (!(a >= 1)) a = 1;
            double fallback = ease == Ease::InOutElastic ? kElasticInOutPeriod : kElasticPeriod;
            double p = Param(period, fallback);
            if (!(p > 0)) p = fallback;
            if (ease == Ease::InElastic) return InElastic(t, a, p);
            if (ease == Ease::OutElastic) return OutElastic(t, a, p);
            return InOutElastic(t, a, p);
        }
        case Ease::InBack: return InBack(t, Param(overshoot, kBackOvershoot));
        case Ease::OutBack: return OutBack(t, Param(overshoot, kBackOvershoot));
        case Ease::InOutBack: return InOutBack(t, Param(overshoot, kBackOvershoot));
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
        case Ease::Flash: return FlashWave(t, FlashCount(overshoot));
        // The eased time is what drives the wave: squaring t makes the blinks slow at first and
        // fast at the end.
        case Ease::InFlash: return FlashWave(InPow(t, 2), FlashCount(overshoot));
        case Ease::OutFlash: return FlashWave(OutPow(t, 2), FlashCount(overshoot));
        case Ease::InOutFlash: return FlashWave(InOutPow(t, 2), FlashCount(overshoot));
    }
    return t;
}

}  // namespace tween
