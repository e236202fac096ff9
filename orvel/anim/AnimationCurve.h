#pragma once
// A curve of values over time through keys; between keys it runs smoothly (cubic Hermite with
// the slopes of the neighbouring keys), before the first and after the last it holds their value.
// Content writes a curve as a number list of (time, value) pairs: [0, 0, 0.5, 1, 1, 0].
#include <cstddef>
#include <vector>

namespace orvel {

struct Keyframe {
    float time = 0;
    float value = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);  // sorted by time here
    // From (time, value) pairs; a trailing odd number is ignored.
    static AnimationCurve FromPairs(const std::vector<double>& pairs);
    std::vector<double> ToPairs() const;

    float Evaluate(float time) const;  // 0 for a curve without keys
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return int(keys_.size()); }

private:
    float Slope(size_t i) const;
    std::vector<Keyframe> keys_;
};

}  // namespace orvel
