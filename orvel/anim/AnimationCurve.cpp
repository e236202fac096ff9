/*
 * Sorts a curve's keys once, at construction, and evaluates by binary search for the two keys
 * around a time. The result blends their values with slopes taken from their neighbours, so lookup
 * and slopes both rely on that order.
 */
#include "orvel/anim/AnimationCurve.h"

#include <algorithm>

namespace orvel {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::FromPairs(const std::vector<double>& pairs) {
    std::vector<Keyframe> keys;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) keys.push_back({float(pairs[i]), float(pairs[i + 1])});
    return AnimationCurve(std::move(keys));
}

std::vector<double> AnimationCurve::ToPairs() const {
    std::vector<double> out;
    for (auto& k : keys_) out.insert(out.end(), {double(k.time), double(k.value)});
    return out;
}

// At an end key the difference is one-sided; keys at one time give 0 instead of a division by
// zero.
float AnimationCurve::Slope(size_t i) const {
    size_t a = i == 0 ? 0 : i - 1, b = std::min(i + 1, keys_.size() - 1);
    float dt = keys_[b].time - keys_[a].time;
    return dt > 0 ? (keys_[b].value - keys_[a].value) / dt : 0;
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    size_t i = size_t(it - keys_.begin()) - 1;
    const Keyframe &k0 = keys_[i], &k1 = keys_[i + 1];
    float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    float s = (time - k0.time) / dt, s2 = s * s, s3 = s2 * s;
    // Scaled by dt because s runs from 0 to 1. For [0, 0, 0.5, 1, 1, 0] at 0.25, s is 0.5, m0 1,
    // m1 0 and the result 0.625.
    float m0 = Slope(i) * dt, m1 = Slope(i + 1) * dt;
    return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * m1;
}

}  // namespace orvel
