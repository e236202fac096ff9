#pragma once
// Uniform random numbers for the presentation components (jitter, bobbing), from one generator
// per app so that runs seeded alike repeat.
#include <cstdint>

namespace actors {

float RandomValue();                   // [0, 1]
float RandomRange(float low, float high);  // [low, high]
void SeedRandom(uint32_t seed);

}  // namespace actors
