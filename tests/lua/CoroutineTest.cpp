/*
 * Runs Lua coroutines on a fixed-step engine and checks in which frame each wait ends, how
 * coroutines are stopped, and where their errors go. Scripts append to a `log` table through
 * `Log`, which tags every entry with the current frame number. The tests advance the engine by
 * whole frames and compare the joined log, or ask the scheduler how many coroutines are left. The
 * last test adds a `Looper` and counts the frame events it fires.
 */
#include "LuaFixture.h"
#include "lua/Looper.h"
#include "lua/Scheduler.h"
#include "orvel/Time.h"

namespace lua::test {
namespace {

// Fixed step of 0.1 s; the engine runs one physics step per frame at the default fixed delta
// only when it is <= 0.1, so the tests set it explicitly.
class CoroutineTest : public LuaFixture {
protected:
    CoroutineTest() {
        orvel::Time::SetFixedDeltaTime(0.1);
        state->DoString("log = {} function Log(s) log[#log + 1] = s .. '@' .. OrvelEngine.Time.frameCount end");
    }
    std::string Log() { return Eval("return table.concat(log, ' ')"); }
};

TEST_F(CoroutineTest, WaitsFollowTheFixedStepClock) {
    // Without this step the coroutine would start in frame 0, and every number in the expected log
    // would shift.
    engine->Step();  // frame 1
    state->DoString(R"(
        StartCoroutine(function(a, b)
          Log('start' .. a .. b)
          Yield()
          Log('frame')
          WaitForSeconds(0.25)
          Log('seconds')
          WaitForFixedUpdate()
          Log('fixed')
          WaitForEndOfFrame()
          Log('eof')
          coroutine.yield()
          Log('plain')
        end, 'x', 'y'))");
    // The body runs up to its first wait inside `StartCoroutine` itself, so the entry is there
    // before another frame has passed.
    EXPECT_EQ(Log(), "startxy@1");
    // Goes on to frame 9, two past the last expected entry.
    engine->RunFrames(8);
    // time advances 0.1 per frame: frame 2 at t=0.2 waits until 0.45 -> frame 5 (t=0.5).
    EXPECT_EQ(Log(), "startxy@1 frame@2 seconds@5 fixed@6 eof@6 plain@7");
    EXPECT_EQ(state->scheduler()->count(), 0u);
}

TEST_F(CoroutineTest, StopCoroutineFromOutsideAndFromInside) {
    state->DoString(R"(
        local ticking = StartCoroutine(function() while true do Log('tick') Yield() end end)
        StartCoroutine(function() Yield() Yield() StopCoroutine(ticking) end)
        StartCoroutine(function() Log('self') StopCoroutine(coroutine.running()) Yield() Log('never') end))");
    engine->RunFrames(5);
    // The second coroutine yields twice and so stops the first in frame 2. By then the first,
    // started earlier, has already logged its tick for that frame. The third stops itself and does
    // not come back from its next `Yield`.
    EXPECT_EQ(Log(), "tick@0 self@0 tick@1 tick@2");
    EXPECT_EQ(state->scheduler()->count(), 0u);
}

TEST_F(CoroutineTest, ErrorsInsideCoroutinesAreReportedWithTracebacks) {
    int before = state->errorCount();
    std::string logged;
    // The listener holds a reference to the local `logged`, so it must be removed before this
    // function returns.
    uint64_t id = orvel::Log::AddListener([&](orvel::LogLevel, std::string_view m) { logged += m; });
    // The error comes after the `Yield`, in a later frame, so `DoString` returns normally and the
    // failure can be seen only in the log and the error count. Lua drops the leading `@` of the
    // chunk name in messages.
    state->DoString("StartCoroutine(function() Yield() local x = nil; x.field = 1 end)", "@Logic/Co.lua");
    engine->RunFrames(2);
    orvel::Log::RemoveListener(id);
    EXPECT_EQ(state->errorCount(), before + 1);
    EXPECT_NE(logged.find("coroutine error: Logic/Co.lua:1: attempt to index"), std::string::npos) << logged;
    EXPECT_NE(logged.find("stack traceback"), std::string::npos) << logged;
}

TEST_F(CoroutineTest, WaitsOutsideACoroutineAreAClearError) {
    for (const char* fn : {"WaitForSeconds(1)", "Yield()", "WaitForEndOfFrame()", "WaitForFixedUpdate()"}) {
        std::string err = ErrorOf(fn);
        EXPECT_NE(err.find("must be called inside a coroutine started with StartCoroutine"), std::string::npos) << err;
    }
    EXPECT_NE(ErrorOf("StartCoroutine(5)").find("bad argument #1 to 'StartCoroutine'"), std::string::npos);
}

TEST_F(CoroutineTest, CoroutinesStopWithTheirHost) {
    state->DoString("StartCoroutine(function() while true do Log('t') Yield() end end)");
    engine->RunFrames(2);
    // The coroutine loops forever, so only the end of its host can bring the count to zero. `host`
    // must not be used after this.
    orvel::Destroy(&host->gameObject());
    engine->RunFrames(3);
    EXPECT_EQ(state->scheduler()->count(), 0u);
}

TEST_F(CoroutineTest, TheDriverFiresFrameEvents) {
    auto* looper = host->gameObject().AddComponent<Looper>();
    looper->SetState(state.get());
    state->DoString(R"(
        counts = {u = 0, l = 0, f = 0}
        Frame.OnUpdate:Add(function(dt) counts.u = counts.u + 1 lastDt = dt end)
        Frame.OnLateUpdate:Add(function(self) self.l = self.l + 1 end, counts)
        Frame.OnFixedUpdate:Add(function(dt) counts.f = counts.f + 1 end)
        Frame.OnUpdate:Add(function() error('bad listener') end))");
    int before = state->errorCount();
    engine->RunFrames(3);
    // The frame step and the fixed step are both 0.1, so three frames give three calls of each
    // event. The second listener is registered with `counts`, which it receives as `self`.
    EXPECT_EQ(Eval("return counts.u .. ',' .. counts.l .. ',' .. counts.f"), "3,3,3");
    EXPECT_EQ(Eval("return lastDt"), "0.1");
    EXPECT_EQ(state->errorCount(), before + 3) << "a failing listener is reported and the others still run";
}

}  // namespace
}  // namespace lua::test
