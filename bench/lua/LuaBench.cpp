// The binding layer against the raw Lua C API: calls into scripts by dotted name, and script
// calls of exported members. Each pair does the same work; scripts/bench pairs "NAME/ours" with
// "NAME/reference" and compares their times (targets in the labels).
#include <benchmark/benchmark.h>

#include "bench/common/Bench.h"
#include "lua/Class.h"
#include "lua/State.h"

namespace {

// Times calls between C++ and Lua in both directions. Each benchmark function builds its own Env,
// a Lua state in which Counter is bound twice, through the layer and by hand, next to the script
// functions that the timed loops call. The OnTick cases enter Lua once per call measured, while
// the member and property cases enter once and loop inside the script. The BENCHMARK lines give
// the functions their result names, and main runs those selected.
struct Counter {
    double value = 0;
    double Add(double n) { return value += n; }
    double Get() const { return value; }
};

struct Env {
    lua::State state;
    Env() {
        lua::Class<Counter>(state.L(), "Counter").New<>().Method<&Counter::Add>("Add").Property<&Counter::Get>("value").Register();
        // The raw form: a userdata with a metatable of plain C functions.
        lua_State* L = state.L();
        // The new metatable stays on the stack while it is filled. It becomes its own __index, so
        // c:Add on a userdata finds Add in the same table. After the pop the registry still holds
        // it as "RawCounter" for RawNew and RawAdd.
        luaL_newmetatable(L, "RawCounter");
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, RawAdd);
        lua_setfield(L, -2, "Add");
        lua_pop(L, 1);
        lua_pushcfunction(L, RawNew);
        lua_setglobal(L, "RawCounter");
        // The loops over n run inside Lua, so the cost of one entry from C++ is spread over n
        // member accesses.
        state.DoString(R"(
            Game = { Net = {} }
            local total = 0
            function Game.Net.OnTick(a, b) total = total + a + b end
            function RunBound(n) local c = Counter.New() for i = 1, n do c:Add(1) end return c.value end
            function RunRaw(n) local c = RawCounter() for i = 1, n do c:Add(1) end end
            function ReadBound(n) local c = Counter.New() local s = 0 for i = 1, n do s = s + c.value end return s end
        )");
    }
    static int RawNew(lua_State* L) {
        // Lua owns this memory and frees it without running a destructor, which Counter, holding
        // just a double, does not need.
        new (lua_newuserdata(L, sizeof(Counter))) Counter();
        luaL_getmetatable(L, "RawCounter");
        lua_setmetatable(L, -2);
        return 1;
    }
    static int RawAdd(lua_State* L) {
        auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "RawCounter"));
        lua_pushnumber(L, c->Add(luaL_checknumber(L, 2)));
        return 1;
    }
};

void CallByName_Layer(benchmark::State& st) {
    Env env;
    // Env is built before the loop, so creating the state and compiling the script stay outside
    // the measured time.
    for (auto _ : st) env.state.Call("Game.Net.OnTick", {1.0, 2.0});
    st.SetItemsProcessed(st.iterations());
    st.SetLabel("target<=1.2 call=Game.Net.OnTick(1,2) reference=lua_pcall_without_handler");
}

// The same, compared with a raw call that installs the same traceback handler.
void CallByName_LayerWithTraceback(benchmark::State& st) {
    Env env;
    for (auto _ : st) env.state.Call("Game.Net.OnTick", {1.0, 2.0});
    st.SetItemsProcessed(st.iterations());
    st.SetLabel("call=Game.Net.OnTick(1,2) reference=lua_pcall_with_debug.traceback");
}

// What the C++ bridge (Util::CallMethod2 through LuaManager::CallFunction) does below the
// manager's look-up: the same call, its results collected.
void CallFunction_Layer(benchmark::State& st) {
    Env env;
    for (auto _ : st) {
        auto results = env.state.CallFunction("Game.Net.OnTick", {1.0, 2.0});
        benchmark::DoNotOptimize(results);
    }
    st.SetItemsProcessed(st.iterations());
    st.SetLabel("call=Game.Net.OnTick(1,2) results=collected reference=lua_pcall_without_handler");
}

void CallByName_Raw(benchmark::State& st) {
    Env env;
    lua_State* L = env.state.L();
    for (auto _ : st) {
        // The path is looked up again on every pass. lua_pcall takes the function and both
        // arguments and leaves nothing, or one error message, which is popped. The last pop
        // removes Game and Net, so the stack does not grow.
        lua_getglobal(L, "Game");
        lua_getfield(L, -1, "Net");
        lua_getfield(L, -1, "OnTick");
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
        lua_pop(L, 2);
    }
    st.SetItemsProcessed(st.iterations());
}

// The raw form with the same message handler the layer installs (its calls add a traceback).
void CallByName_RawWithTraceback(benchmark::State& st) {
    Env env;
    lua_State* L = env.state.L();
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    // An absolute index: the handler must stay at this place below everything the passes push and
    // pop, because lua_pcall finds it by position.
    int handler = lua_gettop(L);
    for (auto _ : st) {
        lua_getglobal(L, "Game");
        lua_getfield(L, -1, "Net");
        lua_getfield(L, -1, "OnTick");
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, 0, handler) != 0) lua_pop(L, 1);
        lua_pop(L, 2);
    }
    st.SetItemsProcessed(st.iterations());
}

// The labels below spell this out as 1000, so change them together.
constexpr int kLoop = 1000;

void MemberCall_Layer(benchmark::State& st) {
    Env env;
    for (auto _ : st) env.state.Call("RunBound", {kLoop});
    // Items are member calls, not script calls: 500 iterations count as 500,000 items.
    st.SetItemsProcessed(st.iterations() * kLoop);
    st.SetLabel("target<=1.3 calls/iteration=1000 call=c:Add(1) reference=luaL_checkudata_C_function");
}

void MemberCall_Raw(benchmark::State& st) {
    Env env;
    for (auto _ : st) env.state.Call("RunRaw", {kLoop});
    st.SetItemsProcessed(st.iterations() * kLoop);
}

void PropertyRead_Layer(benchmark::State& st) {
    Env env;
    for (auto _ : st) env.state.Call("ReadBound", {kLoop});
    st.SetItemsProcessed(st.iterations() * kLoop);
    st.SetLabel("reads/iteration=1000 read=c.value");
}

BENCHMARK(CallByName_Layer)->Name("lua.callmethod/ours");
BENCHMARK(CallByName_Raw)->Name("lua.callmethod/reference");
BENCHMARK(MemberCall_Layer)->Name("lua.member/ours");
BENCHMARK(MemberCall_Raw)->Name("lua.member/reference");
BENCHMARK(PropertyRead_Layer)->Name("lua.property/ours");
BENCHMARK(CallByName_LayerWithTraceback)->Name("lua.callmethod.traceback/ours");
BENCHMARK(CallFunction_Layer)->Name("lua.callfunction/ours");
// CallByName_Raw is registered a second time because results are paired by name, and
// lua.callfunction needs a reference under its own.
BENCHMARK(CallByName_Raw)->Name("lua.callfunction/reference");
BENCHMARK(CallByName_RawWithTraceback)->Name("lua.callmethod.traceback/reference");

}  // namespace

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv; anything left over is reported and ends the
    // program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

