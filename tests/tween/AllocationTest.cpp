// Running tweens must not allocate per frame. The global allocation functions of this test
// binary count allocations while `g_counting` is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "orvel/Engine.h"
#include "tween/Tween.h"

namespace {
bool g_counting = false;
size_t g_allocations = 0;

void* Allocate(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TweenAllocation, ThousandsOfTweensRunAndRestartWithoutAllocating) {
    orvel::Engine engine;
    constexpr int kCount = 5000;
    auto values = std::make_unique<float[]>(kCount);
    auto spawn = [&](int i) {
        float* slot = &values[i];
        tween::Between(0.0f, 1.0f, 0.05 + 0.001 * (i % 50), [slot](float v) { *slot = v; })
            .SetEase(tween::EaseFromNumber(i % tween::kEaseCount))
            .SetTarget(slot);
    };
    for (int i = 0; i < kCount; ++i) spawn(i);
    // Warm up: every tween completes once and its slot is reused.
    for (int frame = 0; frame < 10; ++frame) tween::Update(1.0 / 60);
    for (int i = 0; i < kCount; ++i) spawn(i);
    tween::Update(1.0);
    ASSERT_EQ(tween::ActiveCount(), 0u);

    for (int i = 0; i < kCount; ++i) spawn(i);
    g_counting = true;
    for (int frame = 0; frame < 30; ++frame) {
        tween::Update(1.0 / 60);
        if (frame == 25) {
            // The first batch is done; the next one reuses its slots.
            ASSERT_EQ(tween::ActiveCount(), 0u);
            for (int i = 0; i < kCount; ++i) spawn(i);
        }
    }
    tween::KillByTarget(&values[0], true);
    g_counting = false;
    EXPECT_EQ(g_allocations, 0u);
    EXPECT_GT(tween::ActiveCount(), 0u);
}

}  // namespace
