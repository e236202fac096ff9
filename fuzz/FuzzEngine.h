#pragma once
// The engine a fuzzer feeds its inputs to: fixed 30 Hz steps and no console lines, so a run's
// output is libFuzzer's own. Made once per process by the caller.
#include <memory>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace fuzz {

inline std::unique_ptr<orvel::Engine> QuietEngine() {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    return std::make_unique<orvel::Engine>(options);
}

}  // namespace fuzz
