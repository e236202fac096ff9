#pragma once
// Functions at dotted global names ("Game.Net.OnTick"): the walk to the value, and per-name
// callers that make the walk in script code. Internal to lua/.
#include <string_view>

struct lua_State;

namespace lua {

struct StateData;

// Keeps the original `type` the callers test with; once per state, right after the libraries open.
void InitDottedNames(lua_State* L, StateData& data);

// Pushes the value at a dotted name, nothing below it. False, with the error message (and its
// traceback) pushed instead, when an `__index` on the path raised.
bool PushDotted(lua_State* L, std::string_view name);

// Pushes the caller of `name` for `nargs` arguments: a script function that takes them, looks
// the name up as a script would (every call: replaced tables and functions are followed) and
// tail-calls the function found there, or returns the NoFunction marker when there is none.
// False, nothing pushed, for names and argument counts beyond the callers' limits: walk those.
bool PushCaller(lua_State* L, StateData& data, std::string_view name, int nargs);

// Whether the value at `idx` is a caller's "no function at that name".
bool IsNoFunction(lua_State* L, int idx);

}  // namespace lua
