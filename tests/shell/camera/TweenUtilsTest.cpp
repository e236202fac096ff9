// TweenUtils as the scripts use it: values handed to script functions, completion callbacks,
// errors in callbacks, loops, targets, and the release of script references.
#include "CameraTestSupport.h"
#include "tests/support/LogCapture.h"

using camtest::CameraTest;

namespace {

// Runs Lua chunks through `Eval`, steps the engine, then reads the outcome back as text with a
// further chunk. Chunks share nothing but Lua globals such as `seen`, `done` and `calls`; their
// locals go out of scope when the chunk ends. The release tests depend on that: a function known
// to a local and to the weak table `weak` lives on after its chunk just as long as the tween holds
// it. Errors raised in callbacks are read from the `errors` capture.
class TweenUtilsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // `alive(name)` tells whether a value kept only weakly has been released and collected.
        Eval(R"(
            weak = setmetatable({}, {__mode = "v"})
            function alive(name) collectgarbage() collectgarbage() return tostring(weak[name] ~= nil) end
        )");
    }
    void TearDown() override {
        CameraTest::TearDown();
    }
    ::test::LogCapture errors{orvel::LogLevel::Error};
};

TEST_F(TweenUtilsTest, FloatRisesLinearlyAndReleasesItsFunctionAtTheEnd) {
    Eval(R"(
        seen = {}
        local f = function(v) seen[#seen + 1] = v end
        weak.f = f
        t = TweenUtils.TweenFloat(0, 10, 1, f)
    )");
    // The one-second tween needs 30 frames; the extra frame leaves room for rounding.
    Frames(31);
    EXPECT_EQ(Eval(R"(
        local linear = true  -- a frame of 1/30 s moves it by 1/3
        for i, v in ipairs(seen) do
            if math.abs(v - math.min(10, i / 3)) > 1e-3 then linear = false end
        end
        return table.concat({seen[#seen], tostring(linear)}, " ")
    )"), "10 true");
    // The handle `t` is a global and still reachable, so the function has to be let go by the
    // finished tween itself.
    EXPECT_EQ(Eval("return alive('f')"), "false");
}

TEST_F(TweenUtilsTest, ErrorsInStepsAreLoggedEachStepButOnlyVector3StopsOnThem) {
    Eval(R"(
        done = {}
        local t = TweenUtils.TweenFloat(0, 1, 0.1, function(v) error("bad step") end)
        TweenUtils.OnComplete(t, function() done.float = true end)
        local v2 = TweenUtils.TweenVector2({x = 0, y = 0}, {x = 1, y = 1}, 0.1, function(v) error("bad 2") end)
        TweenUtils.OnComplete(v2, function() done.v2 = true end)
        local v3 = TweenUtils.TweenVector3({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}, 0.1, function(v) error("bad 3") end)
        TweenUtils.OnComplete(v3, function() done.v3 = true end)
    )");
    Frames(5);
    int floatErrors = 0, v3Errors = 0;
    // Each `find` comparison adds 0 or 1, which counts the log lines holding either message.
    for (auto& e : errors.Lines()) floatErrors += e.find("bad step") != std::string::npos, v3Errors += e.find("bad 3") != std::string::npos;
    EXPECT_EQ(floatErrors, 4);  // the start value and three frames
    EXPECT_EQ(v3Errors, 1);  // the facility stops a tween whose step fails
    // A step that throws does not keep the float and Vector2 tweens from completing, while the
    // stopped Vector3 tween never reaches its completion.
    EXPECT_EQ(Eval("return tostring(done.float) .. ' ' .. tostring(done.v2) .. ' ' .. tostring(done.v3)"), "true true nil");
}

TEST_F(TweenUtilsTest, CompletionWithSelfRunsOnceAndReleasesBoth) {
    Eval(R"(
        calls = 0
        local tbl = {name = "panel"}
        local g = function(self) calls = calls + 1 got = self.name end
        weak.tbl, weak.g = tbl, g
        local t = TweenUtils.TweenFloat(0, 1, 0.1, function() end)
        TweenUtils.OnComplete(t, g, tbl)
        TweenUtils.SetDelay(t, 0.1)
    )");
    // Three frames use up the 0.1 s delay; the tween itself takes about three more, so the eight
    // run in total cover both.
    Frames(3);
    EXPECT_EQ(Eval("return tostring(calls)"), "0");  // still waiting for its delay
    Frames(5);
    EXPECT_EQ(Eval("return calls .. ' ' .. got"), "1 panel");
    // `got` keeps just the name string, not the table, so nothing in the script holds `tbl` any
    // longer.
    EXPECT_EQ(Eval("return alive('tbl') .. ' ' .. alive('g')"), "false false");
    // A failing completion is logged.
    Eval(R"(
        local t = TweenUtils.TweenFloat(0, 1, 0.05, function() end)
        TweenUtils.OnComplete(t, function() error("bad end") end)
    )");
    Frames(3);
    EXPECT_NE(errors.Lines().back().find("bad end"), std::string::npos);
}

TEST_F(TweenUtilsTest, YoyoLoopsGoForwardThenBackAndTargetsKillTogether) {
    Eval(R"(
        seen = {}
        local t = TweenUtils.TweenFloat(0, 1, 0.2, function(v) seen[#seen + 1] = v end)
        TweenUtils.SetLoops(t, 2, 1)
        TweenUtils.SetEase(t, 1)
        owner = {}
        for i = 1, 2 do
            local k = TweenUtils.TweenFloat(0, 1, 5, function() end)
            TweenUtils.SetTarget(k, owner)
        end
    )");
    // Two loops of 0.2 s take 12 frames. The peak must fall well inside the list, which a restart
    // from 0 in the second loop would not give.
    Frames(13);
    EXPECT_EQ(Eval(R"(
        local peak, top = 0, 0
        for i, v in ipairs(seen) do if v > top then top, peak = v, i end end
        return table.concat({#seen, top, seen[#seen], tostring(peak > 3 and peak < #seen - 3)}, " ")
    )"), "13 1 0 true");
    // The owner's two tweens last 5 s and are still running after 13 frames, so both are counted.
    EXPECT_EQ(Eval("return tostring(Tween.Kill(owner))"), "2");
    EXPECT_NE(Eval("TweenUtils.SetTarget(TweenUtils.TweenFloat(0, 1, 1, function() end), 5)").find("must be an object"),
              std::string::npos);
    EXPECT_NE(Eval("TweenUtils.TweenFloat(0, 1, 1, nil)").find("OnUpdate must be a function"), std::string::npos);
    EXPECT_EQ(Eval("return tostring(TweenUtils.TweenUtils == TweenUtils)"), "true");
}

}  // namespace
