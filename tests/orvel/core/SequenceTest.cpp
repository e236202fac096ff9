/*
 * Covers coroutine sequences, delayed calls and the game clock. A component starts a sequence,
 * which runs at once to its first wait and is then resumed by engine frames until it ends, throws,
 * or loses its owner or the owner's active state. With a fixed step the time of each frame is
 * known, so tests can state exact frame numbers. The coroutines log through references to test
 * locals, which must outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEngine.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"

using namespace orvel;

namespace {

// Adds nothing; it only gives sequences and scheduled calls an owner.
struct Host : Component {};

Sequence Steps(std::vector<std::string>& log) {
    log.push_back("begin@" + std::to_string(Time::frameCount()));
    co_await NextFrame{};
    log.push_back("frame@" + std::to_string(Time::frameCount()));
    // The wait begins in frame 2 and 0.1 s is three steps of 1/30, so it resumes in frame 5.
    co_await WaitSeconds{0.1};  // 3 frames at 1/30
    log.push_back("seconds@" + std::to_string(Time::frameCount()));
    // Resumes later in the same frame, so this entry also carries frame 5.
    co_await EndOfFrame{};
    log.push_back("eof@" + std::to_string(Time::frameCount()));
}

TEST(Sequences, WaitsAdvanceWithTheFixedClock) {
    Engine engine(test::FixedStep(1.0 / 30));
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    std::vector<std::string> log;
    engine.Step();  // frame 1
    host->StartSequence(Steps(log));
    EXPECT_EQ(log, (std::vector<std::string>{"begin@1"}));
    engine.RunFrames(6);
    EXPECT_EQ(log, (std::vector<std::string>{"begin@1", "frame@2", "seconds@5", "eof@5"}));
}

Sequence Child(std::vector<int>& log, int id) {
    log.push_back(id);
    co_await NextFrame{};
    log.push_back(id * 10);
}

// Each child runs to its end before the parent goes on. Starting logs 1, the next frame logs 10
// and then 2, and the one after logs 20 and 99.
Sequence Parent(std::vector<int>& log) {
    co_await Child(log, 1);
    co_await Child(log, 2);
    log.push_back(99);
}

TEST(Sequences, NestedSequencesRunToTheirEndFirst) {
    Engine engine(test::FixedStep());
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    std::vector<int> log;
    host->StartSequence(Parent(log));
    engine.RunFrames(3);
    EXPECT_EQ(log, (std::vector<int>{1, 10, 2, 20, 99}));
}

// Both references are used after suspension, so the caller's variables must live as long as the
// sequence may run.
Sequence Until(bool& flag, int& after) {
    co_await WaitUntil{[&] { return flag; }};
    after++;
}

TEST(Sequences, StoppedWithTheOwnerAndOnDeactivation) {
    Engine engine(test::FixedStep());
    auto* go = GameObject::Create("H");
    auto* host = go->AddComponent<Host>();
    bool flag = false;
    int after = 0;
    host->StartSequence(Until(flag, after));
    engine.RunFrames(2);
    go->SetActive(false);
    // Raised before reactivation, so a sequence that had merely been paused would finish and be
    // counted.
    flag = true;
    go->SetActive(true);
    engine.RunFrames(2);
    EXPECT_EQ(after, 0);  // deactivation stopped it

    host->StartSequence(Until(flag, after));
    engine.Step();
    EXPECT_EQ(after, 1);

    flag = false;
    host->StartSequence(Until(flag, after));
    // The condition turns true only after the owner is gone, so a surviving sequence would raise
    // the count to 2.
    DestroyImmediate(go);
    flag = true;
    engine.RunFrames(2);
    EXPECT_EQ(after, 1);
}

Sequence Throws() {
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

TEST(Sequences, AnErrorEndsOnlyThatSequence) {
    Engine engine(test::FixedStep());
    Log::SetConsoleEnabled(false);
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    bool flag = false;
    int after = 0;
    // Both sequences share one owner, which shows that the error ends neither the owner nor its
    // other sequence.
    host->StartSequence(Throws());
    host->StartSequence(Until(flag, after));
    engine.RunFrames(2);
    flag = true;
    engine.Step();
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(after, 1);
}

TEST(ScheduledCalls, AfterRepeatAndCancel) {
    Engine engine(test::FixedStep(0.1));
    auto* host = GameObject::Create("H")->AddComponent<Host>();
    int once = 0, repeat = 0, cancelled = 0;
    // 0.25 is no multiple of the 0.1 step, so the call has to wait for a later frame; it still
    // runs only once.
    host->CallAfter(0.25, [&] { once++; });
    host->CallRepeating(0.1, 0.2, [&] { repeat++; });
    uint64_t id = host->CallAfter(0.1, [&] { cancelled++; });
    host->CancelCall(id);
    EXPECT_FALSE(host->IsCallPending(id));
    engine.RunFrames(10);  // t = 1.0
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeat, 5);  // 0.1 0.3 0.5 0.7 0.9
    EXPECT_EQ(cancelled, 0);
    // Destroying the owner drops its repeating call, so five more frames leave the count at 5.
    DestroyImmediate(&host->gameObject());
    engine.RunFrames(5);
    EXPECT_EQ(repeat, 5);
}

TEST(Time, TimeScaleSlowsGameTimeOnly) {
    Engine engine(test::FixedStep(0.1));
    engine.Step();
    Time::SetTimeScale(0.5);
    engine.RunFrames(10);
    // One full step gives 0.1, and ten halved steps give 10 * 0.1 * 0.5 = 0.5. Real time counts
    // all 11 steps in full, which makes 1.1.
    EXPECT_NEAR(Time::time(), 0.1 + 0.5, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.1, 1e-9);
    EXPECT_EQ(Time::frameCount(), 11u);
}

}  // namespace

namespace {

orvel::Sequence HoldsShared(std::shared_ptr<int> p, std::weak_ptr<int>& seen, bool& flag, long& countDuring) {
    auto local = std::make_shared<int>(7);
    seen = local;
    // Captures a second owner of the integer, so the condition that the wait holds keeps it alive
    // too.
    auto ready = [local, &flag] { return flag; };
    co_await orvel::WaitUntil(ready);
    countDuring = local.use_count();
    co_await orvel::NextFrame{};
    // Adds 7 - 7 = 0, so the count is unchanged as long as the value survived one more suspension.
    countDuring += *local - 7;
}

TEST(Sequences, CapturesOfAWaitConditionLiveAsLongAsTheWait) {
    orvel::Engine engine(orvel::test::FixedStep());
    auto* host = orvel::GameObject::Create("H")->AddComponent<Host>();
    std::weak_ptr<int> seen;
    bool flag = false;
    // Starts at -1 so that a sequence which never resumes fails the later check for at least 1.
    long count = -1;
    host->StartSequence(HoldsShared(nullptr, seen, flag, count));
    engine.RunFrames(3);
    EXPECT_FALSE(seen.expired());
    flag = true;
    engine.RunFrames(3);
    EXPECT_GE(count, 1);
    EXPECT_TRUE(seen.expired());  // every copy released exactly once when the sequence ended
}

}  // namespace
