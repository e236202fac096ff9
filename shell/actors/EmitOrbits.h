#pragma once
// The ten keyframe paths of floating combat numbers, one keyframe per 1/30 s: positions in UI
// pixels relative to the projected owner (y down, so negative y rises), scale and alpha. Built
// once, immutable.
#include <vector>

#include "orvel/Math.h"

struct EmitPathNode {
    orvel::Vector2 xy{0, 0};
    float scaleX = 1;
    float scaleY = 1;
    float alpha = 1;
};

namespace emit {

constexpr int kOrbitCount = 10;
constexpr double kFrameTime = 1.0 / 30;

// Orbit 1..10; null for any other number.
const std::vector<EmitPathNode>* Orbit(int number);
// The world height added to the owner's position before projecting, per orbit (0 when unknown).
float OrbitOffset(int number);

}  // namespace emit
