#include "lua/DottedNames.h"

#include <string>

#include "lua/State.h"
#include "lua/StateData.h"

namespace lua {
namespace {

// Its address is the marker a caller returns when its name holds no function.
const char kNoFunction = 0;
void* NoFunctionKey() { return const_cast<char*>(&kNoFunction); }

int IndexFn(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// t[key] for the key on top, through `__index`, in a protected call: the walk runs outside any,
// and a raising `__index` would otherwise abort the process. Replaces the key with the value, or
// with the error message and returns false. `t` is absolute or a pseudo-index.
bool IndexProtected(lua_State* L, int t) {
    int key = lua_gettop(L);
    PushTraceback(L);
    lua_pushcfunction(L, IndexFn);
    lua_pushvalue(L, t);
    lua_pushvalue(L, key);
    int status = lua_pcall(L, 2, 1, key + 1);
    lua_replace(L, key);
    lua_settop(L, key);
    return status == 0;
}

// One step of the walk: replaces the key on top with t[key] and gives the value's type, or
// kIndexFailed with the error message in its place. A raw get first, as `__index` only answers
// for a key the table lacks; only then, and only for a table with a metatable, the protected
// lookup, with the key pushed again by `pushKey`.
constexpr int kIndexFailed = -2;
template <class PushKey>
int Step(lua_State* L, int t, PushKey pushKey) {
    lua_rawget(L, t);
    int type = lua_type(L, -1);
    if (type != LUA_TNIL || !lua_getmetatable(L, t)) return type;
    lua_pop(L, 2);
    pushKey();
    return IndexProtected(L, t) ? lua_type(L, -1) : kIndexFailed;
}

// Pushes the value at a dotted name (each part a field of the previous table), or nil, leaving
// the tables walked below it. Gives the value's type, or kIndexFailed with the error message on
// top when an `__index` on the path raised.
int Walk(lua_State* L, std::string_view name) {
    const char* p = name.data();
    const char* end = p + name.size();
    const char* part = p;
    while (p < end && *p != '.') ++p;
    auto pushPart = [&] { lua_pushlstring(L, part, size_t(p - part)); };
    pushPart();
    int type = Step(L, LUA_GLOBALSINDEX, pushPart);
    while (p < end && type != kIndexFailed) {
        if (type != LUA_TTABLE) {
            lua_pushnil(L);
            return LUA_TNIL;
        }
        part = ++p;
        while (p < end && *p != '.') ++p;
        pushPart();
        type = Step(L, lua_gettop(L) - 1, pushPart);
    }
    return type;
}

// Names beyond this many are walked on every call (scripts may build names at run time), as
// are names of more parts or calls of more arguments than a caller is made for.
constexpr size_t kMaxNames = 512;
constexpr int kMaxParts = 16;

// A caller's text. Only the counts shape it; the name's parts come in as values, so no name
// ever becomes code. The same steps as the walk: a table at every part but the last, a function
// there; `v[k]` asks `__index` for a missing key, as the walk does.
std::string CallerSource(int parts, int nargs) {
    std::string args;
    for (int i = 1; i <= nargs; ++i) args += (i > 1 ? ", a" : "a") + std::to_string(i);
    std::string src = "local G, NOFN, type";
    for (int i = 1; i <= parts; ++i) src += ", k" + std::to_string(i);
    src += " = ...\nreturn function(" + args + ")\n  local v = G\n";
    for (int i = 1; i <= parts; ++i) {
        src += "  v = v[k" + std::to_string(i) + "]\n";
        src += std::string("  if type(v) ~= \"") + (i < parts ? "table" : "function") + "\" then return NOFN end\n";
    }
    // A tail call: the caller leaves no frame, so tracebacks and error levels are a direct call's.
    src += "  return v(" + args + ")\nend\n";
    return src;
}

// Pushes a new caller of `name` for `nargs` arguments looking in the current globals; false,
// nothing pushed, when the name has too many parts or the state is out of memory.
bool MakeCaller(lua_State* L, const StateData& data, std::string_view name, int nargs) {
    int parts = 1;
    for (char c : name) parts += c == '.';
    if (parts > kMaxParts || !lua_checkstack(L, parts + 4)) return false;
    std::string src = CallerSource(parts, nargs);
    if (luaL_loadbuffer(L, src.data(), src.size(), "=(call by name)") != 0) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushlightuserdata(L, NoFunctionKey());
    lua_rawgeti(L, LUA_REGISTRYINDEX, data.typeRef);
    for (size_t start = 0;;) {
        size_t dot = name.find('.', start);
        std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (lua_pcall(L, 3 + parts, 1, 0) != 0) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

}  // namespace

void InitDottedNames(lua_State* L, StateData& data) {
    lua_getglobal(L, "type");
    data.typeRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool PushDotted(lua_State* L, std::string_view name) {
    int base = lua_gettop(L);
    int type = Walk(L, name);
    if (lua_gettop(L) > base + 1) {
        lua_replace(L, base + 1);
        lua_settop(L, base + 1);
    }
    return type != kIndexFailed;
}

bool PushCaller(lua_State* L, StateData& data, std::string_view name, int nargs) {
    if (nargs < 0 || nargs > StateData::NameCallers::kMaxArgs) return false;
    // Callers repeat one name in a row (an event batch, a frame's ticks): a compare costs less
    // than a hash.
    auto* entry = data.lastCaller;
    if (!entry || entry->first != name) {
        auto it = data.callers.find(name);
        if (it == data.callers.end()) {
            if (data.callers.size() >= kMaxNames) return false;
            it = data.callers.try_emplace(std::string(name)).first;
        }
        entry = &*it;
        data.lastCaller = entry;
    }
    StateData::NameCallers& callers = entry->second;
    // Callers hold the globals table they were made for, so an equal address is that table.
    const void* globals = lua_topointer(L, LUA_GLOBALSINDEX);
    if (callers.globals != globals) {
        for (int& ref : callers.refs) {
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
            ref = LUA_NOREF;
        }
        callers.globals = globals;
    }
    int& ref = callers.refs[size_t(nargs)];
    if (ref != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        return true;
    }
    if (!MakeCaller(L, data, name, nargs)) return false;
    lua_pushvalue(L, -1);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return true;
}

bool IsNoFunction(lua_State* L, int idx) { return lua_touserdata(L, idx) == NoFunctionKey(); }

}  // namespace lua
