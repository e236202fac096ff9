#pragma once
// A fresh engine with a fixed-step clock for each test.
#include <memory>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel::test {

inline EngineOptions FixedStep(double dt = 1.0 / 30) {
    EngineOptions o;
    o.fixedDelta = dt;
    return o;
}

}  // namespace orvel::test
