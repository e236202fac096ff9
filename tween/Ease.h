#pragma once
// Easing curves: pure functions from progress (0..1) to eased progress. Numbered as the scripts
// number them, so `EaseFromNumber(6)` is `Ease::OutQuad`.
#include <cstdint>
#include <limits>
#include <string_view>

namespace tween {

enum class Ease : uint8_t {
    Unset = 0,  // the facility's default (DefaultEase)
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
    Flash, InFlash, OutFlash, InOutFlash,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutFlash) + 1;

// What an unset easing means: fast start, gentle stop, no overshoot.
inline constexpr Ease DefaultEase = Ease::OutQuad;

// Marks a curve parameter as "use the curve's own default".
inline constexpr double kDefaultParam = std::numeric_limits<double>::quiet_NaN();

// The easing with this number; numbers outside 0..35 give Unset (the default curve).
Ease EaseFromNumber(int number);
std::string_view EaseName(Ease ease);

// Eased progress for t in 0..1 (clamped; NaN counts as 0). Every curve maps 0 to 0 and 1 to 1,
// except a Flash family curve with an even flash count, which ends where it started.
//   overshoot: Back: how far it overshoots (1.70158); Elastic: amplitude (1, at least 1);
//              Flash: number of flashes (3, rounded, at least 1).
//   period:    Elastic: oscillation period as a share of the duration (0.3; 0.45 for InOut).
double Evaluate(Ease ease, double t, double overshoot = kDefaultParam, double period = kDefaultParam);

}  // namespace tween
