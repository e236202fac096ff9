#pragma once
// The reference side of the engine benchmarks: plain heap objects behind a virtual call, the
// least a frame loop over 10,000 behaviours can cost.
#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

// The per-frame work of every behaviour on both sides: trivial, but not removable.
struct Work {
    float value = 0;
    uint32_t ticks = 0;
    void Step() {
        ++ticks;
        value = value * 0.5f + 1.0f;
    }
};

struct Updatable {
    virtual ~Updatable();
    virtual void Update() = 0;
};

// One frame: Update() of every object, in order. Defined in its own file, which sees no derived
// type, so that the compiler cannot turn the virtual call into a direct one.
void RunPlainFrame(const std::vector<std::unique_ptr<Updatable>>& objects);

}  // namespace bench
