#pragma once
// A fresh engine with a fixed-step clock per test; the log stays off the console.
#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace shelltest {

inline orvel::EngineOptions FixedStep() {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    return options;
}

}  // namespace shelltest
