/*
 * Draws uniform floats from a Mersenne Twister held in the current engine's statics; each draw
 * advances that one shared sequence, and SeedRandom restarts it.
 */
#include "shell/actors/ActorRandom.h"

#include <random>

#include "orvel/Engine.h"

namespace actors {
namespace {
struct Generator {
    std::mt19937 engine{5489u};
};
std::mt19937& Engine() { return orvel::Engine::Current().Statics<Generator>().engine; }
}  // namespace

float RandomValue() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(Engine()); }
float RandomRange(float low, float high) { return low + (high - low) * RandomValue(); }
void SeedRandom(uint32_t seed) { Engine().seed(seed); }

}  // namespace actors
