#pragma once
// Time of the running engine, as the frame loop advanced it.
#include <cstdint>

namespace orvel {

class Time {
public:
    static double time();                 // game time since start-up (scaled)
    static double deltaTime();            // game time of this frame (scaled)
    static double unscaledTime();
    static double unscaledDeltaTime();
    static double realtimeSinceStartup(); // real (clock) time since start-up, unscaled
    static uint64_t frameCount();
    static double timeScale();
    static void SetTimeScale(double scale);
    static double fixedDeltaTime();       // the physics step
    static void SetFixedDeltaTime(double seconds);
};

}  // namespace orvel
