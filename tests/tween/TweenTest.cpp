#include "tween/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"

namespace {

using orvel::Vector3;
using tween::Ease;
using tween::LoopType;

// A fresh app per test; time is stepped by hand with tween::Update.
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        engine_ = std::make_unique<orvel::Engine>(options);
    }
    void TearDown() override {
        engine_.reset();
        orvel::Log::SetConsoleEnabled(true);
    }

    // Linear 0 -> 1 over `duration`, recording every value written.
    tween::Tween Recorded(double duration = 1) {
        return tween::Between(0.0f, 1.0f, duration, [this](float v) { values.push_back(v); }).SetEase(Ease::Linear);
    }
    void Steps(int n, double dt) {
        for (int i = 0; i < n; ++i) tween::Update(dt);
    }

    std::unique_ptr<orvel::Engine> engine_;
    std::vector<float> values;
};

TEST_F(TweenTest, PlaysLinearlyAndCompletesExactlyOnce) {
    int completed = 0;
    auto t = tween::Between(0.0f, 10.0f, 1.0, [this](float v) { values.push_back(v); })
                 .SetEase(Ease::Linear)
                 .OnComplete([&] { ++completed; });
    Steps(4, 0.25);
    EXPECT_EQ(values, (std::vector<float>{2.5f, 5, 7.5f, 10}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    Steps(3, 0.25);
    t.Complete();
    t.Kill(true);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tween::ActiveCount(), 0u);
}

TEST_F(TweenTest, DefaultEasingAndVectorComponents) {
    Vector3 got;
    tween::Between(Vector3(0, 0, 0), Vector3(2, 4, -8), 1.0, [&](Vector3 v) { got = v; });
    tween::Update(0.5);
    EXPECT_EQ(got, Vector3(1.5f, 3, -6));  // OutQuad(0.5) = 0.75

    orvel::Color colour;
    tween::Between(orvel::Color{0, 0, 0, 0}, orvel::Color{1, 0.5f, 0, 1}, 1.0, [&](orvel::Color c) { colour = c; })
        .SetEase(tween::EaseFromNumber(8));  // InCubic
    tween::Update(0.5);
    EXPECT_EQ(colour, (orvel::Color{0.125f, 0.0625f, 0, 0.125f}));
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    float x = 0;
    int reads = 0;
    tween::Animate([&] { ++reads; return x; }, [&](float v) { x = v; }, 10.0f, 1.0)
        .SetEase(Ease::Linear)
        .SetDelay(0.25);
    Steps(2, 0.1);
    EXPECT_EQ(reads, 0);
    x = 5;  // moved by something else during the delay
    tween::Update(0.1);  // 0.05 s past the delay
    EXPECT_EQ(reads, 1);
    EXPECT_FLOAT_EQ(x, 5.25f);
    Steps(20, 0.1);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_EQ(reads, 1);
}

TEST_F(TweenTest, Loops) {
    struct Case {
        int loops;
        LoopType type;
        std::vector<float> expected;  // values at steps of half a play
    };
    const Case cases[] = {
        {0, LoopType::Restart, {0.5f, 1}},
        {1, LoopType::Yoyo, {0.5f, 1}},
        {2, LoopType::Restart, {0.5f, 0, 0.5f, 1}},
        {2, LoopType::Yoyo, {0.5f, 1, 0.5f, 0}},
        {3, LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0.5f, 1}},
        {3, LoopType::Incremental, {0.5f, 1, 1.5f, 2, 2.5f, 3}},
    };
    for (const auto& c : cases) {
        values.clear();
        int completed = 0;
        Recorded().SetLoops(c.loops, c.type).OnComplete([&] { ++completed; });
        Steps(10, 0.5);
        EXPECT_EQ(values, c.expected) << c.loops << " loops of type " << int(c.type);
        EXPECT_EQ(completed, 1);
    }
}

TEST_F(TweenTest, EndlessLoopsAndLargeSteps) {
    auto forever = Recorded().SetLoops(-1, LoopType::Yoyo);
    Steps(7, 0.5);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f}));
    EXPECT_TRUE(forever.IsActive());
    // Completing an endless loop ends its current play (here the backward one, at the start).
    forever.Complete();
    EXPECT_EQ(values.back(), 0);

    // One step across several plays lands where the plays would have left it.
    values.clear();
    auto incremental = Recorded().SetLoops(-1, LoopType::Incremental);
    tween::Update(3.25);
    EXPECT_FLOAT_EQ(values.back(), 3.25f);
    incremental.Kill();
    values.clear();
    auto far = Recorded().SetLoops(-1, LoopType::Yoyo);
    tween::Update(1e300);
    tween::Update(0.25);
    EXPECT_TRUE(far.IsActive());
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(std::isfinite(values[1]));
    far.Kill();
    values.clear();
    int completed = 0;
    Recorded().SetLoops(4, LoopType::Yoyo).OnComplete([&] { ++completed; });
    tween::Update(1e300);
    EXPECT_EQ(values, std::vector<float>{0});
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, DegenerateTimes) {
    // Negative and non-finite steps count as no time.
    auto t = Recorded();
    tween::Update(-1);
    tween::Update(std::nan(""));
    tween::Update(INFINITY);
    EXPECT_EQ(values, (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(t.IsActive());
    t.Kill();

    // Zero (or invalid) duration jumps to the end at the first update, even when looping forever.
    values.clear();
    int completed = 0;
    for (double duration : {0.0, -1.0, std::nan("")})
        tween::Between(0.0f, 4.0f, duration, [this](float v) { values.push_back(v); })
            .SetLoops(-1)
            .OnComplete([&] { ++completed; });
    tween::Update(0);
    EXPECT_EQ(values, (std::vector<float>{4, 4, 4}));
    EXPECT_EQ(completed, 3);

    // No setter: the tween only times its completion.
    tween::Between(2.0f, 0.0f, 1.0, nullptr).OnComplete([&] { ++completed; });
    Steps(3, 0.5);
    EXPECT_EQ(completed, 4);
}

TEST_F(TweenTest, KillWithAndWithoutCompletion) {
    int completed = 0;
    auto t = Recorded().SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completed; });
    tween::Update(0.3);
    t.Kill();
    EXPECT_EQ(values, std::vector<float>{0.3f});
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(t.IsActive());

    values.clear();
    auto u = Recorded().SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completed; });
    tween::Update(0.3);
    u.Kill(true);  // the end of the last (backward) play
    u.Kill(true);
    EXPECT_EQ(values, (std::vector<float>{0.3f, 0}));
    EXPECT_EQ(completed, 1);

    // Completing a tween that is still waiting for its delay reads its start and jumps to the end.
    float x = 2;
    tween::Animate([&] { return x; }, [&](float v) { x = v; }, 7.0f, 1.0).SetDelay(5).Complete();
    EXPECT_EQ(x, 7);
}

TEST_F(TweenTest, KillTweensOfATarget) {
    int a = 0, b = 0;  // any address can be a target
    int completed = 0;
    std::vector<float> other;
    Recorded().SetTarget(&a).OnComplete([&] { ++completed; });
    tween::Between(0.0f, 5.0f, 1.0, [&](float v) { values.push_back(v); }).SetTarget(&a).SetDelay(1);
    auto keep = tween::Between(0.0f, 1.0f, 1.0, [&](float v) { other.push_back(v); }).SetTarget(&b);
    tween::Update(0.5);
    EXPECT_EQ(tween::CountByTarget(&a), 2);
    EXPECT_EQ(tween::CountByTarget(&b), 1);

    EXPECT_EQ(tween::KillByTarget(&a, true), 2);
    // Both jumped to their end values in creation order, the delayed one too.
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1, 5}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tween::CountByTarget(&a), 0);
    EXPECT_EQ(tween::KillByTarget(&a), 0);
    EXPECT_TRUE(keep.IsActive());
    EXPECT_EQ(tween::KillByTarget(nullptr), 0);  // no target kills nothing

    // Killed during its delay without completion: it never writes anything.
    values.clear();
    tween::Between(0.0f, 5.0f, 1.0, [&](float v) { values.push_back(v); }).SetTarget(&a).SetDelay(1);
    tween::Update(0.5);
    tween::KillByTarget(&a);
    Steps(10, 0.5);
    EXPECT_TRUE(values.empty());

    Recorded().SetTarget(&a);
    Recorded();
    EXPECT_EQ(tween::KillAll(), 2);

    EXPECT_EQ(tween::ActiveCount(), 0u);
}

struct Thing : orvel::Object {};

TEST_F(TweenTest, ATweenDiesWithItsTargetObject) {
    auto object = std::make_unique<Thing>();  // keyed by its object id, not its address
    orvel::Ref<Thing> ref(object.get());
    int completed = 0;
    Recorded().SetTarget(object.get()).OnComplete([&] { ++completed; });
    Recorded().SetTarget(ref).OnComplete([&] { ++completed; });
    tween::Update(0.5);
    EXPECT_EQ(tween::CountByTarget(ref), 2);
    object.reset();

    EXPECT_EQ(tween::KillByTarget(ref, true), 2);  // a dead target's tweens die without writing
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(completed, 0);

    auto other = std::make_unique<orvel::Object>();
    auto v = Recorded().SetTarget(other.get());
    auto paused = Recorded().SetTarget(other.get()).Pause();
    other.reset();
    tween::Update(0.5);
    EXPECT_FALSE(v.IsActive());
    EXPECT_FALSE(paused.IsActive());
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(TweenTest, MovingASceneObjectThatIsDestroyedMidway) {
    auto* actor = orvel::GameObject::Create("actor");
    orvel::Transform* transform = &actor->transform();
    int completed = 0;
    // The setter writes through the raw transform: the target keeps it from outliving the actor.
    tween::Animate([transform] { return transform->position(); },
                   [transform](Vector3 p) { transform->SetPosition(p); }, Vector3(10, 0, 0), 1.0)
        .SetEase(Ease::Linear)
        .SetTarget(transform)
        .OnComplete([&] { ++completed; });
    engine_->RunFrames(3);
    EXPECT_NEAR(transform->position().x, 3, 1e-4);
    EXPECT_EQ(tween::CountByTarget(actor), 1);  // the transform stands for its object

    orvel::Destroy(actor);
    engine_->RunFrames(20);
    EXPECT_EQ(tween::ActiveCount(), 0u);
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, CallbacksMayCreateAndKillTweens) {
    int a = 0;
    std::vector<std::string> log;
    tween::Tween later;
    // A completion callback that starts a follow-up and kills its own target's tweens again.
    Recorded(0.5).SetTarget(&a).OnComplete([&] {
        log.push_back("first done");
        tween::KillByTarget(&a, true);
        tween::Between(0.0f, 1.0f, 1.0, [&](float) { log.push_back("follow-up step"); });
        tween::Update(10);  // ignored: no update inside an update
    });
    // A setter that kills the tween made after it, which then never advances.
    tween::Between(0.0f, 1.0f, 1.0, [&](float) {
        log.push_back("killer step");
        later.Kill();
    }).SetLoops(1);
    later = tween::Between(0.0f, 1.0f, 1.0, [&](float) { log.push_back("later step"); });
    // A setter that kills itself, with completion, from inside its own step.
    tween::Tween self;
    self = tween::Between(0.0f, 1.0f, 1.0, [&](float v) {
        log.push_back("self " + std::to_string(v));
        self.Complete();
    }).SetEase(Ease::Linear).OnComplete([&] { log.push_back("self done"); });

    tween::Update(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"first done", "killer step", "self 0.500000", "self 1.000000",
                                             "self done"}));
    log.clear();
    tween::Update(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"killer step", "follow-up step"}));
}

TEST_F(TweenTest, AFailingCallbackKillsOnlyItsTween) {
    std::vector<std::string> errors;
    auto listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view m) {
        if (level == orvel::LogLevel::Error) errors.emplace_back(m);
    });
    auto bad = tween::Between(0.0f, 1.0f, 1.0, [](float) { throw std::runtime_error("boom"); });
    auto good = Recorded();
    int completed = 0;
    Recorded(0.1).OnComplete([&] {
        ++completed;
        throw std::runtime_error("late");
    });
    tween::Update(0.5);
    tween::Update(0.25);
    orvel::Log::RemoveListener(listener);
    EXPECT_FALSE(bad.IsActive());
    EXPECT_TRUE(good.IsActive());
    EXPECT_EQ(completed, 1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_NE(errors[1].find("late"), std::string::npos);
}

TEST_F(TweenTest, PauseAndPlay) {
    auto t = Recorded();
    tween::Update(0.25);
    t.Pause();
    EXPECT_TRUE(t.IsPaused());
    tween::Update(0.25);
    t.Play();
    tween::Update(0.25);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(TweenTest, CallbacksAreReleasedWithTheTween) {
    auto token = std::make_shared<int>(0);
    auto t = tween::Between(0.0f, 1.0f, 1.0, [token](float) {}).OnComplete([token] {});
    tween::Between(0.0f, 1.0f, 1.0, [token](float) {}).OnComplete([token] {});
    EXPECT_EQ(token.use_count(), 5);
    t.Kill();
    EXPECT_EQ(token.use_count(), 3);
    tween::Update(2);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(TweenTest, FrameLoopAdvancesInScaledTime) {
    std::vector<float> scaled, unscaled;
    tween::Between(0.0f, 1.0f, 1.0, [&](float v) { scaled.push_back(v); }).SetEase(Ease::Linear);
    tween::Between(0.0f, 1.0f, 1.0, [&](float v) { unscaled.push_back(v); })
        .SetEase(Ease::Linear)
        .SetIgnoreTimeScale();
    orvel::Time::SetTimeScale(0.5);
    engine_->RunFrames(2);
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_NEAR(scaled.back(), 0.1f, 1e-6);
    EXPECT_NEAR(unscaled.back(), 0.2f, 1e-6);
}

TEST_F(TweenTest, EachAppStartsWithoutTweens) {
    auto t = Recorded();
    EXPECT_EQ(tween::ActiveCount(), 1u);
    engine_.reset();
    EXPECT_FALSE(t.IsActive());  // no engine: a stale handle does nothing
    t.Kill(true);
    engine_ = std::make_unique<orvel::Engine>();
    EXPECT_EQ(tween::ActiveCount(), 0u);
    auto fresh = Recorded();  // takes the slot the old handle named
    EXPECT_FALSE(t.IsActive());
    t.Kill();
    EXPECT_TRUE(fresh.IsActive());
}

}  // namespace
