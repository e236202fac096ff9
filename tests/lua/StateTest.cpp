/*
 * Runs a Lua state through its C++ interface: calls to script functions by dotted name or by
 * reference, script errors, file loading, argument limits and garbage collection. Scripts set
 * globals through `DoString`, C++ calls them, and the effect is read back from the returned values
 * or through `Eval`. A name that leads to no function gives an empty result, while a raised error
 * arrives as an `Error` exception. Several tests also check that the Lua stack is empty
 * afterwards, since a leftover value would pile up over repeated calls. Tests that need files
 * build a temporary folder and add it to the reader's search paths.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LuaFixture.h"
#include "lua/StateData.h"

namespace lua::test {
namespace {

using StateTest = LuaFixture;

TEST_F(StateTest, CallsGlobalFunctionsByDottedName) {
    // The function sits two tables deep and returns two values, so both the walk along the dots
    // and the order of multiple results are checked: 2 + 3.5 gives 5.5, then 'ok'.
    state->DoString("Game = { Sub = {} } function Game.Sub.Add(a, b) return a + b, 'ok' end");
    auto results = state->CallFunction("Game.Sub.Add", {2, 3.5});
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].toNumber(), 5.5);
    EXPECT_EQ((*results)[1].toString(), "ok");
}

TEST_F(StateTest, MissingNamesAreNoneWithoutError) {
    state->DoString("Game = { value = 3 }");
    // The names fail at different points: a missing global, a missing first table, a missing last
    // field, a field holding the number 3, a step into that number, and an empty name. They must
    // give an empty result, not an exception.
    for (const char* name : {"Nope", "Nope.Deeper.Call", "Game.Missing", "Game.value", "Game.value.x", ""}) {
        EXPECT_FALSE(state->CallFunction(name).has_value()) << name;
        EXPECT_FALSE(state->Call(name)) << name;
    }
}

// Calls by name go through a caller made once per name and argument count, which looks the name
// up on every call: replacing the function, a table on its path, the global or the globals table
// must reach the next call, whichever way and with however many arguments the name is called.
TEST_F(StateTest, CallsByNameFollowReplacedTablesAndFunctions) {
    lua_State* L = state->L();
    // The lambda captures nothing, so it converts to a plain `lua_CFunction`; its `L` is the
    // calling thread and hides the outer one.
    lua_pushcfunction(L, [](lua_State* L) { return CallByNameToArray(L, "Game.Net.OnTick", 1, lua_gettop(L)); });
    lua_setglobal(L, "ByName");  // what Util.CallMethod2 does
    // The functions made by `F` both return their number and store it in `Last`. `Call` reports
    // only whether it called something, so `Last` is the way to tell which function ran.
    state->DoString("function F(n) return function() Last = n return n end end "
                    "Game = { Net = { OnTick = F(1) } }");
    const char* name = "Game.Net.OnTick";
    std::vector<Arg> many(StateData::NameCallers::kMaxArgs + 1, Arg(1));  // more than a caller takes
    // Each way gives the number the function returned (and stored in Last), or -1 for none.
    auto last = [&](bool called) {
        double n = called ? std::stod(Eval("return Last")) : -1;
        // `Last` is cleared after each reading, so that a number left by one way of calling is not
        // taken for the result of the next.
        state->DoString("Last = nil");
        return n;
    };
    // The returned value only has to exist here; the number compared still comes from `Last`, as
    // it does for `Call`.
    auto first = [&](const std::optional<Values>& r) { return last(r && !r->empty()); };
    std::pair<const char*, std::function<double()>> ways[] = {
        {"Call()", [&] { return last(state->Call(name)); }},
        {"Call(1, 2)", [&] { return last(state->Call(name, {1, 2})); }},
        {"Call(many)", [&] { return last(state->Call(name, many)); }},
        {"CallFunction(1)", [&] { return first(state->CallFunction(name, {1})); }},
        {"CallFunction(many)", [&] { return first(state->CallFunction(name, many)); }},
        {"script ByName(1, 2)", [&] { return std::stod(Eval("local r = ByName(1, 2) return r and r[1] or -1")); }},
    };
    struct Step {
        const char* change;
        double expected;
    };
    // The steps build on each other, so their order matters. The two `__index` steps show that
    // lookups follow metatables, and the function form returns a new table on each lookup. A table
    // with `__call` is not accepted as a function: had it run, the result would be 0, not -1. The
    // `setfenv(0, ...)` step swaps the thread's globals table, and its `__index = _G` keeps `F`,
    // `Last` and `ByName` reachable; swapping back exposes the old globals, where `Game` is still
    // nil.
    for (const Step& step : std::initializer_list<Step>{
             {"", 1},
             {"Game.Net.OnTick = F(2)", 2},
             {"Game.Net = { OnTick = F(3) }", 3},
             {"Game = { Net = { OnTick = F(4) } }", 4},
             {"Game.Net = nil", -1},
             {"Game = setmetatable({}, { __index = { Net = { OnTick = F(5) } } })", 5},
             {"Game = setmetatable({}, { __index = function() return { OnTick = F(6) } end })", 6},
             {"Game = { Net = { OnTick = setmetatable({}, { __call = F(0) }) } }", -1},
             {"Game = 7", -1},
             {"Game = nil", -1},
             {"setfenv(0, setmetatable({ Game = { Net = { OnTick = F(8) } } }, { __index = _G }))", 8},
             {"setfenv(0, _G)", -1},
             {"Game = { Net = { OnTick = F(9) } }", 9},
         }) {
        state->DoString(step.change);
        for (auto& [way, call] : ways) {
            // Every way is tried after every change, because a stale lookup in just one of them
            // would otherwise go unseen.
            EXPECT_EQ(call(), step.expected) << step.change << ", " << way;
            state->Call("Other.Name");  // so that the next call finds the name in the cache, not as the last one
            EXPECT_EQ(call(), step.expected) << step.change << ", " << way << ", again";
        }
    }
    EXPECT_EQ(lua_gettop(L), 0);

    // Each state calls its own functions; a closed one calls nothing, and a new one starts afresh.
    auto other = std::make_unique<State>();
    // This function returns a string where the fixture's returns a number, so a mix-up between the
    // two states would show at once.
    other->DoString("Game = { Net = { OnTick = function() return 'other' end } }");
    EXPECT_EQ((*other->CallFunction(name))[0].toString(), "other");
    EXPECT_EQ(first(state->CallFunction(name)), 9);
    other->Close();
    EXPECT_FALSE(other->Call(name));
    EXPECT_FALSE(other->CallFunction(name));
    // The new state is built before the old one is destroyed, as the assignment releases the old
    // object last. It has no `Game` yet, so the name must not resolve to anything remembered from
    // before.
    other = std::make_unique<State>();
    EXPECT_FALSE(other->Call(name));
    other->DoString("Game = { Net = { OnTick = function(a, b) return a + b end } }");
    EXPECT_EQ((*other->CallFunction(name, {2, 3}))[0].toNumber(), 5);
}

TEST_F(StateTest, ScriptErrorsReachTheCallerWithATraceback) {
    state->DoString(R"(
        local function inner() error("boom in inner") end
        function Outer() inner() end
        function Blame() error("blames its caller", 2) end)", "@Logic/Boom.lua");
    try {
        state->Call("Outer");
        FAIL() << "expected a script error";
    } catch (const Error& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("Logic/Boom.lua:2: boom in inner"), std::string::npos) << msg;
        EXPECT_NE(msg.find("stack traceback"), std::string::npos) << msg;
        EXPECT_NE(msg.find("Logic/Boom.lua:3"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("call by name"), std::string::npos) << "the caller leaves no frame: " << msg;
    }
    // As from a direct call, the level above the function is C++, which has no position.
    EXPECT_EQ(ErrorOf("Blame()").rfind("chunk:1: blames its caller", 0), 0u) << "from a script";
    try {
        state->Call("Blame", {1});
        FAIL() << "expected a script error";
    } catch (const Error& e) {
        // The newline right after the text shows that no position was put in front and that the
        // traceback follows directly.
        EXPECT_EQ(std::string(e.what()).rfind("blames its caller\n", 0), 0u) << e.what();
    }
    EXPECT_EQ(lua_gettop(state->L()), 0) << "the stack is left clean";
}

// The walk to a name runs outside any protected call; an `__index` that raises on the path
// must come back as a script error, not abort the process, while one that answers keeps working.
TEST_F(StateTest, RaisingIndexOnTheNamePathIsAScriptError) {
    // `Strict` raises on any missing field, `Lazy` answers any key with a new table, and `Game`
    // has a real `Sub` but raises for other names.
    state->DoString(R"(
        local function strict(_, k) error("no field " .. k) end
        Strict = setmetatable({}, { __index = strict })
        Lazy = setmetatable({}, { __index = function(_, k) return { Run = function() return #k end } end })
        Game = setmetatable({ Sub = {} }, { __index = strict }))");
    // In a child first: without the protection the lookup panics and exits.
    EXPECT_EXIT(
        {
            try {
                state->Call("Strict.Missing.Fn");
            } catch (const Error&) {
                // `_Exit` ends the child without running destructors or exit handlers. Code 0 is
                // reached only through the caught `Error`; a call that returns normally ends with
                // 1.
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    // The error is raised once at the last part of the name and twice at a middle part, the second
    // time on a table that also has real fields.
    for (const char* name : {"Strict.Missing", "Strict.Missing.Fn", "Game.Nope.Fn"}) {
        for (int i = 0; i < 2; ++i) {  // a second time through the cached name
            try {
                state->CallFunction(name);
                ADD_FAILURE() << name << ": expected a script error";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("no field "), std::string::npos) << e.what();
            }
            EXPECT_THROW(state->Call(name), Error) << name;
            EXPECT_EQ(lua_gettop(state->L()), 0) << name;
        }
    }
    int errors = state->errorCount();
    // `HasFunction` answers false and does not throw when the lookup raises; the error shows up
    // only in the error count.
    EXPECT_FALSE(state->HasFunction("Strict.Fn"));
    EXPECT_EQ(state->errorCount(), errors + 1) << "reported";
    // Present fields need no `__index`; one that answers is still followed.
    state->DoString("function Game.Sub.Fn() return 'sub' end");
    EXPECT_EQ((*state->CallFunction("Game.Sub.Fn"))[0].toString(), "sub");
    // `Run` returns the length of the key that `Lazy` was asked for, and "abcd" has 4 characters.
    EXPECT_EQ((*state->CallFunction("Lazy.abcd.Run"))[0].toNumber(), 4);
    EXPECT_EQ(ErrorOf("return Util and 1"), "") << "the state goes on";
}

TEST_F(StateTest, NonStringErrorObjectsAreDescribed) {
    // A table has no text of its own, so its type is named; with a `__tostring` metamethod the
    // text it returns is used.
    EXPECT_NE(ErrorOf("error({})").find("error object is a table value"), std::string::npos);
    EXPECT_NE(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))").find("custom"),
              std::string::npos);
}

TEST_F(StateTest, FilesLoadThroughTheReaderAndItsSearchPaths) {
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    auto dir = std::filesystem::temp_directory_path() / ("lua_state_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Logic");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. `Loaded` counts how often the script really runs.
    std::ofstream(dir / "Logic" / "Game.lua") << "Loaded = (Loaded or 0) + 1 return 'game', 7";
    std::ofstream(dir / "Logic" / "Mod.lua") << "return { value = 42 }";
    state->reader().AddSearchPath(dir.string());

    Values v = state->DoFile("Logic/Game");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].toString(), "game");
    state->DoFile("Logic/Game.lua");
    // Both `DoFile` calls ran the script, with and without the extension, so nothing was cached.
    // This has to come before the `dofile` below, which raises the count again.
    EXPECT_EQ(Eval("return Loaded"), "2");
    // The dotted and the slashed module name both find the file: 42 + 42 = 84.
    EXPECT_EQ(Eval("return require('Logic.Mod').value + require('Logic/Mod').value"), "84");
    EXPECT_EQ(Eval("return select(2, dofile('Logic/Game'))"), "7");

    EXPECT_THROW(state->DoFile("Logic/Missing"), Error);
    EXPECT_THROW(state->DoFile("../etc/passwd"), Error) << "names never climb out of the search paths";
    std::filesystem::remove_all(dir);
}

TEST_F(StateTest, ABrokenModuleIsNamedWithItsSyntaxErrorAndTheCurrentDirectoryIsNoSearchPath) {
    auto dir = std::filesystem::temp_directory_path() / ("lua_state_broken_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Logic");
    std::ofstream(dir / "Logic" / "Network.lua") << "Network = {}\nfunction Network.Start(\n  x = 1\nend\n";
    state->reader().AddSearchPath(dir.string());
    std::string broken = ErrorOf("require 'Logic.Network'");
    // The cut is made at the second newline, so the first two lines are compared exactly and
    // whatever follows them is left out.
    EXPECT_EQ(broken.substr(0, broken.find('\n', broken.find('\n') + 1)),
              "error loading module 'Logic.Network' from Logic/Network.lua:\n\tLogic/Network.lua:3: ')' expected near '='")
        << broken;
    EXPECT_EQ(broken.find("not found"), std::string::npos) << broken;

    // A module in the folder the process started in is not found there.
    auto cwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "started-here");
    std::filesystem::current_path(dir / "started-here");
    std::ofstream(dir / "started-here" / "Stray.lua") << "return 1";
    std::string stray = ErrorOf("require 'Stray'");
    // The current directory belongs to the whole process, so it is put back before the folder is
    // removed and before other tests run.
    std::filesystem::current_path(cwd);
    EXPECT_NE(stray.find("module 'Stray' not found"), std::string::npos) << stray;
    EXPECT_EQ(stray.find("./Stray.lua"), std::string::npos) << stray;
    // `%.` is an escaped dot in a Lua pattern, so this looks for a literal `./` in either search
    // path.
    EXPECT_EQ(Eval("return (package.path .. ';' .. package.cpath):find('%./') == nil"), "true");
    std::filesystem::remove_all(dir);
}

TEST_F(StateTest, StackRoomIsCheckedBeforeAHugeArgumentList) {
    state->DoString("function Count(...) return select('#', ...) end");
    // Lua guarantees a C caller only 20 free stack slots, so 200 arguments need room to be asked
    // for first.
    std::vector<Arg> many(200, Arg(1));
    auto r = state->CallFunction("Count", many);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toNumber(), 200);
    std::vector<Arg> tooMany(2000000, Arg(1));
    try {
        state->CallFunction("Count", tooMany);
        FAIL();
    } catch (const Error& e) {
        // The comparison is exact, so no traceback may follow: the failure comes before `Count`
        // runs.
        EXPECT_STREQ(e.what(), "stack overflow");
    }
}

TEST_F(StateTest, FunctionRefsOutliveNothing) {
    state->DoString("calls = 0 function Handler(x) calls = calls + x end");
    lua_getglobal(state->L(), "Handler");
    // The reference must hold the function by itself, because the stack slot it was taken from is
    // popped on the next line.
    FunctionRef fn = FunctionRef::FromStack(state->L(), -1);
    lua_pop(state->L(), 1);
    FunctionRef copy = fn;
    EXPECT_TRUE(state->Call(copy, {5}));
    EXPECT_TRUE(state->Call(fn, {2}));
    // The copy adds 5 and the original 2, so both reach the same `Handler`.
    EXPECT_EQ(Eval("return calls"), "7");
    EXPECT_TRUE(copy == fn);
    state->Close();
    EXPECT_FALSE(fn.IsValid()) << "a closed state empties its references";
    fn.Reset();  // and releasing them afterwards is harmless
}

TEST_F(StateTest, GarbageCollectionAndMemory) {
    state->DoString("junk = {} for i = 1, 10000 do junk[i] = {i} end");
    double before = state->MemoryKB();
    state->DoString("junk = nil");
    // Setting `junk` to nil only makes the 10,000 small tables unreachable; their memory is given
    // back by the collection.
    state->Collect();
    EXPECT_LT(state->MemoryKB(), before);
}

}  // namespace
}  // namespace lua::test
