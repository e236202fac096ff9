#pragma once
// The script running on this thread, for the report of a fatal signal: every protected call and
// every coroutine resume marks its state while it runs. Light header (no Lua headers).
#include <cstddef>

struct lua_State;

namespace lua {

class RunningScript {
public:
    explicit RunningScript(lua_State* L);
    ~RunningScript();
    RunningScript(const RunningScript&) = delete;
    RunningScript& operator=(const RunningScript&) = delete;

private:
    friend bool ScriptRunsIn(lua_State* L);
    lua_State* L_;
    RunningScript* previous_;
};

// True while a script of the state `L` belongs to runs on this thread (under a call or a resume
// that is still on the stack): closing the state now would pull it from under that script.
bool ScriptRunsIn(lua_State* L);

// "@lua/Logic/Game.lua:3 in function 'Game.OnInitOK' < ..." of the script running on this
// thread, innermost first, into `out` (always terminated); 0 when no script is running. Meant
// for a signal handler: it allocates nothing and only reads the state.
size_t RunningTraceback(char* out, size_t capacity);

}  // namespace lua
