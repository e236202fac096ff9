/*
 * Exercises calls between C++ and Lua in both directions on a running engine. Most tests define
 * global Lua functions, call them from C++ through ScriptUtil, LuaHelper or a component, and read
 * back what those functions recorded. A missing module, function or manager gives an empty result,
 * whereas an error raised inside Lua reaches the C++ caller as lua::Error. Component start-up,
 * child removal and the timer are checked only after the engine has run frames.
 */
#include <lua.hpp>

#include "ScriptHostFixture.h"
#include "orvel/Time.h"
#include "shell/script/LuaBehaviour.h"
#include "shell/script/LuaHelper.h"
#include "shell/script/ScriptTypes.h"
#include "shell/script/ScriptUtil.h"
#include "shell/script/TimerManager.h"

namespace scripttest {
namespace {

using Bridge = ScriptHost;

TEST_F(Bridge, CallsByNameWithArgumentsAndResults) {
    Eval("Network = {} function Network.OnSocket(id, buf, v) return id + 1, buf, v.z end");
    auto* go = orvel::GameObject::Create("Buf");
    // CallMethod takes the module and the function as two names, CallMethod2 as one dotted path.
    // Both return all results in order, here id + 1, the object and the z of the vector.
    auto r = ScriptUtil::CallMethod("Network", "OnSocket", {101, go, orvel::Vector3(1, 2, 3)});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].toNumber(), 102);
    EXPECT_EQ((*r)[2].toNumber(), 3);
    // The null object must still fill its place in the argument list. Were it dropped, the vector
    // would arrive as buf and v would be nil, so v.z would raise an error.
    r = ScriptUtil::CallMethod2("Network.OnSocket", {1, nullptr, orvel::Vector3(0, 0, 9)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[2].toNumber(), 9);
}

TEST_F(Bridge, MissingModulesAndFunctionsAreNone) {
    Eval("Game = {}");
    EXPECT_FALSE(ScriptUtil::CallMethod("NoSuchModule", "Fn"));
    EXPECT_FALSE(ScriptUtil::CallMethod("Game", "OnInitOK"));
    // Game.Deeper is nil, so the walk along the path has to stop there; indexing nil would be a
    // Lua error instead of an empty result.
    EXPECT_FALSE(ScriptUtil::CallMethod2("Game.Deeper.Fn"));
    EXPECT_EQ(Eval("return Util.CallMethod('NoSuchModule', 'Fn')"), "nil");
    // In Lua the results come back as a list, hence the [1]. When nothing could be called the
    // script gets nil instead, so it has to check before indexing.
    EXPECT_EQ(Eval("function Game.Add(a, b) return a + b end return Util.CallMethod('Game', 'Add', 1, 2)[1]"), "3");
    EXPECT_EQ(Eval("return Util.CallMethod2('Game.Add', 4, 5)[1]"), "9");
}

TEST_F(Bridge, WithoutALuaManagerNothingIsCalled) {
    // Fn does exist in the Lua state, so only the removed manager can explain the empty result
    // below.
    Eval("function Fn() called = true end");
    AppFacade::Instance().RemoveManager(ManagerName::Lua);
    EXPECT_FALSE(ScriptUtil::CallMethod2("Fn"));
    EXPECT_FALSE(ScriptUtil::CallMethod("Game", "Fn"));
}

TEST_F(Bridge, AfterTheManagerIsDestroyedNothingIsCalled) {
    // Unlike the test above, this destroys the component without calling RemoveManager. The name
    // print is a Lua built-in, so it would be found if a state were still reached.
    orvel::DestroyImmediate(manager);
    EXPECT_FALSE(ScriptUtil::CallMethod2("print"));
}

TEST_F(Bridge, ScriptErrorsReachTheCallerAndTheStackIsChecked) {
    Eval("function Boom() error('kaput') end function Count(...) return select('#', ...) end");
    try {
        ScriptUtil::CallMethod2("Boom");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_NE(std::string(e.what()).find("kaput"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos);
    }
    // Three million arguments are more than Lua lets a stack grow to, so the call has to ask for
    // room and fail before pushing them, not write past the end.
    std::vector<lua::Arg> many(3000000, lua::Arg(1));
    try {
        ScriptUtil::CallMethod2("Count", many);
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_STREQ(e.what(), "stack overflow");
    }
    EXPECT_EQ((*ScriptUtil::CallMethod2("Count", {}))[0].toNumber(), 0) << "an empty list calls without arguments";
    // Here the error comes from looking the function up, before anything is called. It must still
    // reach C++ as lua::Error, and a script that goes through Util must be able to catch it with
    // pcall.
    Eval("Strict = setmetatable({}, { __index = function(_, k) error('no field ' .. k) end })");
    EXPECT_THROW(ScriptUtil::CallMethod2("Strict.Fn"), lua::Error) << "a raising __index on the path";
    EXPECT_EQ(Eval("local ok, e = pcall(Util.CallMethod2, 'Strict.Fn') return tostring(ok) .. ' ' .. e:match('no field Fn')"),
              "false no field Fn");
}

TEST_F(Bridge, UtilOperations) {
    // Uid keeps what follows the last underscore, or the whole text if there is none. Int rounds
    // 2.6 to 3, reads '7' as 7 and turns true into 1, which joined give "371". The Long value is
    // 2^53 + 1, which a double cannot hold, so equality shows that all 64 bits survive. Random
    // leaves out the upper bound for 1 and 4, giving whole numbers from 1 to 3.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Util.Uid('role_1001')", "1001"},
        {"return Util.Uid('1001')", "1001"},
        {"return Util.Uid('a_b_7')", "7"},
        {"return Util.Float(1.2345)", "1.23"},
        {"return Util.Float('2.005') > 2", "true"},
        {"return Util.Int(2.6) .. Util.Int('7') .. Util.Int(true)", "371"},
        {"return Util.Long(9007199254740993LL) == 9007199254740993LL", "true"},
        {"local ok = true for i = 1, 200 do local v = Util.Random(1, 4) ok = ok and v >= 1 and v < 4 and v % 1 == 0 end return ok", "true"},
        {"local ok = true for i = 1, 200 do local v = Util.Random(0.5, 0.75) ok = ok and v >= 0.5 and v <= 0.75 end return ok", "true"},
        {"return Util.Random(5, 5)", "5"},
        {"return Util.GetTime() > 1.6e12", "true"},
        {"return Util.CheckEnvironment() and Util.CheckRuntimeFile() == 0", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // pcall gives true first only when the call succeeds, so a table passed to Int has to raise an
    // error and not become some number.
    EXPECT_NE(manager->lua()->DoString("return pcall(Util.Int, {})").at(0).toBool(), true);
}

TEST_F(Bridge, ChildPeerAndClearChild) {
    auto* root = orvel::GameObject::Create("Root");
    auto* a = orvel::GameObject::Create("A", &root->transform());
    orvel::GameObject::Create("B", &a->transform());
    orvel::GameObject::Create("C", &root->transform());
    EXPECT_EQ(ScriptUtil::Child(root, "A/B")->name(), "B");
    // Peer searches from the parent of the given object, so A finds its sibling C, while Root,
    // which has no parent, finds nothing.
    EXPECT_EQ(ScriptUtil::Peer(a, "C")->name(), "C");
    EXPECT_EQ(ScriptUtil::Child(root, "Nope"), nullptr);
    EXPECT_EQ(ScriptUtil::Peer(root, "A"), nullptr) << "a root has no peers";
    EXPECT_EQ(Eval("return Util.Child(OrvelEngine.GameObject.Find('Root'), 'A/B').name"), "B");
    ScriptUtil::ClearChild(root);
    // The count is read after a frame, so callers should not rely on the children being gone as
    // soon as ClearChild returns.
    engine->Step();
    EXPECT_EQ(root->transform().childCount(), 0u);
}

TEST_F(Bridge, HelperCallbacksLogAndCall) {
    // Keep stores the length of a userdata and any other value as it is. The three bytes therefore
    // show up as 3, and the JSON, which arrives as a plain string, as its own text.
    Eval("got = {} function Keep(x) got[#got + 1] = type(x) == 'userdata' and #x or x end");
    lua_State* L = manager->lua()->L();
    lua::PushGlobalByName(L, "Keep");
    lua::FunctionRef keep = lua::FunctionRef::FromStack(L, -1);
    // The reference holds the function on its own, so the stack slot can go before the first call.
    lua_pop(L, 1);
    LuaHelper::OnCallLuaFunc({1, 2, 3}, keep);
    LuaHelper::OnJsonCallFunc("{\"a\":1}", keep);
    // An empty reference must not raise an error; the length is still logged, which the second log
    // check confirms.
    LuaHelper::OnCallLuaFunc({1}, lua::FunctionRef());
    EXPECT_EQ(Eval("return got[1] .. ' ' .. got[2]"), "3 {\"a\":1}");
    EXPECT_TRUE(Logged("OnCallLuaFunc length:>>3"));
    EXPECT_TRUE(Logged("OnCallLuaFunc length:>>1"));
    EXPECT_TRUE(Logged("OnJsonCallback data:>>{\"a\":1} lenght:>>7"));
    EXPECT_EQ(Eval("return LuaHelper.GetType('LuaManager') == LuaManager and LuaHelper.GetType('Nope') == nil"), "true");
}

TEST_F(Bridge, ScriptBoundComponentsCallTheirTable) {
    // The component finds its table by the name of its object, so functions of the global Bag
    // serve the object "Bag". OnClick passes no object and OnClickEvent passes the one it was
    // given, which accounts for the nil and the Bag at the end of the expected text.
    Eval(R"(
        calls = {}
        Bag = {}
        function Bag.Awake(go) calls[#calls + 1] = 'Awake:' .. go.name end
        function Bag.Start() calls[#calls + 1] = 'Start' end
        function Bag.OnClick(go) calls[#calls + 1] = 'OnClick:' .. (go and go.name or 'nil') end)");
    auto* bag = orvel::GameObject::Create("Bag");
    auto* behaviour = bag->AddComponent<LuaBehaviour>();
    engine->Step();
    behaviour->OnClick();
    behaviour->OnClickEvent(bag);
    EXPECT_EQ(Eval("return table.concat(calls, ' ')"), "Awake:Bag Start OnClick:nil OnClick:Bag");

    // A table without the functions: nothing happens.
    auto* box = orvel::GameObject::Create("Box");
    auto* quiet = box->AddComponent<LuaBehaviour>();
    engine->Step();
    quiet->OnClick();
    EXPECT_EQ(Eval("return #calls"), "4");
}

TEST_F(Bridge, ScriptsAddScriptBoundComponentsByName) {
    RegisterScriptTypes();
    Eval("Chest = {} function Chest.Awake(go) awoken = go.name end");
    // The script reads awoken straight after AddComponent with no frame in between, so Awake has
    // already run when the call returns.
    EXPECT_EQ(Eval("local go = OrvelEngine.GameObject.New('Chest') local b = go:AddComponent('LuaBehaviour') "
                   "return tostring(b) .. ' ' .. awoken .. ' ' .. type(b.AddClick)"),
              "LuaBehaviour: Chest Chest function");
}

TEST_F(Bridge, AddClickTwiceIsAnErrorAndRemoveReleases) {
    auto* panel = orvel::GameObject::Create("Panel");
    auto* button = orvel::GameObject::Create("OkButton");
    auto* behaviour = panel->AddComponent<LuaBehaviour>();
    // AddClick needs a Lua function as its handler, so the C++ test goes through Wire to register
    // one. Each click raises the counter and keeps the name of the object passed in.
    manager->lua()->DoString("clicks = 0 function Wire(b, go) b:AddClick(go, function(g) clicks = clicks + 1 last = g.name end) end");
    ASSERT_TRUE(manager->CallFunction("Wire", {behaviour, button}));
    behaviour->Click(button);
    EXPECT_EQ(Eval("return clicks .. last"), "1OkButton");
    try {
        manager->CallFunction("Wire", {behaviour, button});
        FAIL() << "a second registration under the same name is an error";
    } catch (const lua::Error& e) {
        EXPECT_NE(std::string(e.what()).find("already registered"), std::string::npos) << e.what();
    }
    Eval("function Unwire(b, go) b:RemoveClick(go) end");
    manager->CallFunction("Unwire", {behaviour, button});
    EXPECT_TRUE(behaviour->buttons.empty());
    behaviour->Click(button);
    EXPECT_EQ(Eval("return clicks"), "1");
    ASSERT_TRUE(manager->CallFunction("Wire", {behaviour, button})) << "registering again after removal is fine";
    // The handler was registered again just before, so the component is destroyed while it still
    // holds a Lua function.
    orvel::DestroyImmediate(panel);
    EXPECT_TRUE(Logged("~Panel was destroy!"));
}

struct Ticker : ITimerBehaviour {
    int ticks = 0;
    void TimerUpdate() override { ++ticks; }
};

TEST_F(Bridge, TimerTicksEverySecondStartingAtOnce) {
    auto* timers = AppFacade::Instance().AddManager<TimerManager>(ManagerName::Timer);
    auto ticker = std::make_shared<Ticker>();
    auto stopped = std::make_shared<Ticker>();
    auto info = std::make_shared<TimerInfo>("Ticker", ticker);
    auto other = std::make_shared<TimerInfo>("Stopped", stopped);
    timers->AddTimerEvent(info);
    // Adding the same info again has no effect: three calls leave two entries in objects.
    timers->AddTimerEvent(info);
    timers->AddTimerEvent(other);
    // Stopped before the first tick, this info stays in the list but is never called, so its count
    // remains 0.
    timers->StopTimerEvent(other);
    EXPECT_EQ(timers->objects.size(), 2u);
    engine->RunFrames(1);
    EXPECT_EQ(timers->Interval(), 1);
    // With the frame above, about 2.1 s have passed, enough for ticks at roughly 0, 1 and 2 s:
    // three in all.
    engine->RunFrames(20);  // 2 s of game time at 0.1 s per frame
    EXPECT_EQ(ticker->ticks, 3) << "at once, then every second";
    EXPECT_EQ(info->tick, 3);
    EXPECT_EQ(stopped->ticks, 0);
    // Removal only marks the info, and ResumeTimerEvent takes the mark off before the next tick.
    // So info stays and reaches 4 within the next second, while other keeps its mark and leaves
    // the list.
    timers->RemoveTimerEvent(info);
    timers->ResumeTimerEvent(info);
    timers->RemoveTimerEvent(other);
    engine->RunFrames(10);
    EXPECT_EQ(ticker->ticks, 4);
    EXPECT_EQ(timers->objects.size(), 1u) << "marked infos leave at the next tick";
    timers->StopTimer();
    engine->RunFrames(30);
    EXPECT_EQ(ticker->ticks, 4);
}

}  // namespace
}  // namespace scripttest
