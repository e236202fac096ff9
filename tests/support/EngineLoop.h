#pragma once
// Steps a fixed-clock engine until a condition holds, letting real time pass between frames so
// that background transfers can finish. Tests only: shell code never waits like this.
#include <chrono>
#include <functional>
#include <thread>

#include "orvel/Engine.h"

namespace test {

inline bool StepUntil(orvel::Engine& engine, const std::function<bool()>& done, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// Steps for a while of real time (lets late events show themselves).
inline void StepFor(orvel::Engine& engine, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test
