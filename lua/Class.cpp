/*
 * Gives each Lua state the machinery that exported C++ classes run on: boxes for objects,
 * metatables, overload dispatch, 64-bit integers and argument errors. InitClassSupport fills the
 * registry first; a ClassBuilder then gathers one class in work tables on the Lua stack, and
 * Register turns them into an instance metatable and a global class table. PushBox later finds
 * that metatable by the address of the ClassInfo, and CastBox walks the same ClassInfo chain to
 * reach a base class. Registry entries belong to one state, while ClassInfo and interned names are
 * shared by the whole process and change under ClassInfoMutex.
 */
#include "lua/Class.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>

#include "lua/StateData.h"
#include "orvel/Component.h"
#include "orvel/GameObject.h"

namespace lua {

std::mutex& detail::ClassInfoMutex() {
    static std::mutex mutex;  // guards type metadata, the same for every engine
    return mutex;
}

namespace keys {
// Only the addresses of these variables matter: each is a registry key as light userdata, so it
// cannot collide with a string key, and their values are never read. States share the addresses
// but each has its own registry.
char boxMarker, boxCache, genericMeta, eq, gc, tostring, indexFactory, staticIndexFactory, int64Maker, traceback,
    valueMeta[5];
}

namespace {

char dataKey;

// Pushes exactly one value, nil when nothing was stored under the key, so callers always have one
// slot to pop.
void RawGetKey(lua_State* L, void* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pops the value: the key is pushed above it and then moved below, because lua_rawset expects the
// key under the value.
void RawSetKey(lua_State* L, void* key) {  // value on top
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Under detail::ClassInfoMutex().
const char* InternName(std::string name) {
    // A deque does not move its elements on push_back, so the c_str() pointers handed out earlier
    // stay valid. In a vector, growth would move short strings and leave those pointers dangling.
    static std::deque<std::string> names;  // type names live as long as the program
    // The same text must give the same pointer: SetOnce compares names by address, so a second
    // engine exporting the class finds an equal value and writes nothing.
    for (auto& n : names)
        if (n == name) return n.c_str();
    names.push_back(std::move(name));
    return names.back().c_str();
}

int BoxGc(lua_State* L) {
    if (Box* b = ToBox(L, 1)) {
        // Lua owns the memory of the userdata, so only the destructor is run here, which lets go
        // of what the box holds; the block itself is freed by the collector.
        b->~Box();
        b->seal = 0;  // a resurrected box is no longer one of ours
    }
    return 0;
}

const void* Identity(const Box* b) { return b->Resolve(); }

int BoxEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    if (!a || !b) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Two handles of the same engine object are equal even when both are destroyed.
    bool same = (a->anchor || b->anchor) ? (a->anchor == b->anchor && a->id == b->id && a->ptr == b->ptr)
                                         : Identity(a) == Identity(b);
    lua_pushboolean(L, same);
    return 1;
}

int BoxToString(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (!b) return luaL_error(L, "tostring of a value that is not a script object");
    const char* cls = b->cls && b->cls->name ? b->cls->name : "object";
    // This test comes before the anchor is touched, because the name of a destroyed object can no
    // longer be read.
    if (!b->Resolve()) {
        lua_pushfstring(L, "%s (destroyed)", cls);
    } else if (b->anchor) {
        // Components are known by their object's name.
        auto* comp = dynamic_cast<const orvel::Component*>(b->anchor);
        const std::string& name = comp && comp->name().empty() ? comp->gameObject().name() : b->anchor->name();
        lua_pushfstring(L, "%s: %s", cls, name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", cls, b->ptr);
    }
    return 1;
}

// __index fallback of instances: number keys go to the indexer, then component fields.
int IndexFallback(lua_State* L) {
    if (lua_type(L, 2) == LUA_TNUMBER && !lua_isnil(L, lua_upvalueindex(1))) {
        lua_pushvalue(L, lua_upvalueindex(1));
        // The indexer is an ordinary bound thunk, so it takes the object at 1 and the number at 2,
        // as in a method call. Its answer is final: a nil for an index out of range does not go on
        // to the component fields.
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    Box* b = ToBox(L, 1);
    if (b && lua_type(L, 2) == LUA_TSTRING) {
        StateData* d = Data(L);
        // The cast only tells whether the class derives from Component. It says nothing about the
        // object being alive, so Resolve must succeed before the pointer is handed to the hook.
        void* p = CastBox(b, &ClassOf<orvel::Component>());
        if (p && d->componentIndex) {
            if (!b->Resolve())
                return luaL_error(L, "cannot read '%s': the %s has been destroyed; check OrvelEngine.Object.IsAlive(obj) first",
                                  lua_tostring(L, 2), b->cls->name);
            // A true result means the hook has left the field's value on top of the stack; false
            // falls through to nil, as for an unknown key of a plain table.
            if (d->componentIndex(L, *static_cast<orvel::Component*>(p), lua_tostring(L, 2))) return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// The upvalues of an instance __newindex, in the order ClassBuilder::Register pushes them.
enum NewIndexUpvalue { kSetters = 1, kGetters, kIndexSetter, kStaticSetters, kStaticGetters, kNewIndexUpvalues = kStaticGetters };

// __newindex of instances: setters, static setters, the indexer, component fields; else a clear error.
int NewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kSetters));
    if (!lua_isnil(L, -1)) {
        // An instance setter gets the object and the value, while the static setter further down
        // gets the value alone. Instance setters are tried first, so they win when both have the
        // same name.
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kStaticSetters));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    Box* b = ToBox(L, 1);
    const char* cls = b && b->cls->name ? b->cls->name : "object";
    if (lua_type(L, 2) == LUA_TNUMBER && !lua_isnil(L, lua_upvalueindex(kIndexSetter))) {
        lua_pushvalue(L, lua_upvalueindex(kIndexSetter));
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return 0;
    }
    if (b && lua_type(L, 2) == LUA_TSTRING) {
        StateData* d = Data(L);
        void* p = CastBox(b, &ClassOf<orvel::Component>());
        if (p && d->componentNewIndex) {
            if (!b->Resolve())
                return luaL_error(L, "cannot set '%s': the %s has been destroyed", lua_tostring(L, 2), cls);
            if (d->componentNewIndex(L, *static_cast<orvel::Component*>(p), lua_tostring(L, 2), 3)) return 0;
        }
    }
    // Nothing accepted the write. A getter under the same key means the member exists without a
    // setter, which earns a different message from a misspelt name.
    bool readOnly = false;
    for (int up : {kGetters, kStaticGetters}) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(up));
        readOnly = readOnly || !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    if (readOnly) return luaL_error(L, "'%s' of %s is read-only", luaL_checkstring(L, 2), cls);
    return luaL_error(L, "%s has no writable member '%s'", cls, lua_tostring(L, 2) ? lua_tostring(L, 2) : "?");
}

// __newindex of class tables: static setters; constants and read-only statics refuse; other
// keys are stored (scripts may extend class tables with their own helpers).
int StaticNewIndex(lua_State* L) {
    // upvalues: static setters, static getters, constants, class name
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    for (int up : {2, 3}) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(up));
        bool found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (found)
            return luaL_error(L, "'%s' of %s is read-only", lua_tostring(L, 2), lua_tostring(L, lua_upvalueindex(4)));
    }
    // The stack is back to table, key and value, which is what lua_rawset needs; a plain set would
    // call this function again. Lua calls __newindex only for absent keys, so later writes to a
    // stored helper, or to a function already in the class table, do not pass through here.
    lua_rawset(L, 1);
    return 0;
}

// Overload selection: candidates whose argument types fit exactly, then loosely.
int Dispatch(lua_State* L) {
    auto* cands = static_cast<detail::Candidate*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = int(lua_tointeger(L, lua_upvalueindex(2)));
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) {
            // An exact match needs the right argument count as well, so it beats an earlier
            // candidate that would only fit loosely; within a pass, the order of registration
            // decides. Candidates from Raw have no matchers and are never picked here, so a raw
            // function needs a name of its own.
            auto match = pass == 0 ? cands[i].exact : cands[i].loose;
            if (match && match(L) == 0) return cands[i].call(L);
        }
    // A destroyed object among the arguments is the likelier fault: say so.
    for (int i = 1; i <= lua_gettop(L); ++i)
        if (Box* b = ToBox(L, i); b && !b->Resolve())
            return i == 1 ? detail::RaiseSelfError(L, detail::ArgStatus::Destroyed, b->cls->name)
                          : detail::RaiseArgError(L, i, i - 1, detail::ArgStatus::Destroyed, b->cls->name);
    std::string got;
    for (int i = 1; i <= lua_gettop(L); ++i) got += (i > 1 ? ", " : "") + TypeName(L, i);
    std::string expected;
    for (int i = 0; i < n; ++i)
        if (cands[i].signature) expected += (expected.empty() ? "" : " or ") + cands[i].signature();
    const char* name = lua_tostring(L, lua_upvalueindex(3));
    luaL_where(L, 1);
    lua_pushfstring(L, "no overload of '%s' takes (%s); it takes %s", name, got.c_str(), expected.c_str());
    lua_concat(L, 2);
    return lua_error(L);
}

// Instances read methods and constants, then properties, then the class's static properties.
const char* kIndexFactory = R"(
local M, G, SG, F = ...
return function(o, k)
  local v = M[k]
  if v ~= nil then return v end
  local g = G[k]
  if g ~= nil then return g(o) end
  g = SG[k]
  if g ~= nil then return g() end
  return F(o, k)
end
)";

// Functions lie in the class table itself, so this runs only for keys missing there. Static
// getters are called without arguments on each read; constants are plain lookups.
const char* kStaticIndexFactory = R"(
local G, K = ...
return function(t, k)
  local g = G[k]
  if g ~= nil then return g() end
  return K[k]
end
)";

void StoreFunction(lua_State* L, void* key, lua_CFunction f) {
    lua_pushcfunction(L, f);
    RawSetKey(L, key);
}

// Stores the compiled chunk, not its result: Register calls it once per class with that class's
// tables and keeps the closure it returns. When loading fails, the message is already on top for
// lua_error.
void StoreChunk(lua_State* L, void* key, const char* src, const char* name) {
    if (luaL_loadbuffer(L, src, std::strlen(src), name) != 0) lua_error(L);
    RawSetKey(L, key);
}

}  // namespace

// Gives null when InstallData has not run for this state, since lua_touserdata of nil is null.
StateData* Data(lua_State* L) {
    RawGetKey(L, &dataKey);
    auto* d = static_cast<StateData*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return d;
}

// The registry keeps a bare pointer and takes no ownership, so the data must stay alive for as
// long as the state can run exported code.
void InstallData(lua_State* L, StateData* data) {
    lua_pushlightuserdata(L, data);
    RawSetKey(L, &dataKey);
}

// Must run before the first Register in a state, which fetches the shared metamethods and both
// index factories from the registry and calls the factories.
void InitClassSupport(lua_State* L) {
    StoreFunction(L, &keys::gc, BoxGc);
    StoreFunction(L, &keys::eq, BoxEq);
    StoreFunction(L, &keys::tostring, BoxToString);
    StoreChunk(L, &keys::indexFactory, kIndexFactory, "=index");
    StoreChunk(L, &keys::staticIndexFactory, kStaticIndexFactory, "=staticindex");
    // The box cache: weak values, so it never keeps a box alive.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    RawSetKey(L, &keys::boxCache);
    // Metatable for boxes of classes this state never registered.
    lua_newtable(L);
    // This metatable has no __index, so such a box can be passed around, compared and printed, but
    // a script cannot read members from it.
    lua_pushlightuserdata(L, &keys::boxMarker);
    lua_rawseti(L, -2, 1);
    RawGetKey(L, &keys::gc);
    lua_setfield(L, -2, "__gc");
    RawGetKey(L, &keys::eq);
    lua_setfield(L, -2, "__eq");
    RawGetKey(L, &keys::tostring);
    lua_setfield(L, -2, "__tostring");
    RawSetKey(L, &keys::genericMeta);
    // Value-type metatables, filled by the start-up scripts.
    for (auto& key : keys::valueMeta) {
        lua_newtable(L);
        RawSetKey(L, &key);
    }
}

// Climbs from the box's class to the target and lets each step adjust the pointer, because with
// multiple inheritance a base part may lie at another address. For a box of D with Base<B>, asking
// for B takes one step through toBase. A base never declared through Base gives null even if C++
// knows it. Whether the object is alive is not checked; callers use Resolve for that.
void* CastBox(const Box* box, const ClassInfo* target) {
    if (!box) return nullptr;
    const ClassInfo* cls = box->cls;
    void* p = box->ptr;
    while (cls) {
        if (cls == target) return p;
        if (!cls->base || !cls->toBase) return nullptr;
        p = cls->toBase(p);
        cls = cls->base;
    }
    return nullptr;
}

// Pushes one value. Anchored objects share one box per address while that box is alive, so scripts
// see the same userdata again; objects without an anchor get a new box on each push, and owner
// keeps them alive.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, const orvel::Object* anchor, std::shared_ptr<void> owner) {
    if (anchor) {
        RawGetKey(L, &keys::boxCache);
        lua_pushlightuserdata(L, ptr);
        lua_rawget(L, -2);
        // The address alone is not enough: after an object is destroyed, a new one can be placed
        // at the same address while the old box is still cached. The id tells them apart, and the
        // class check keeps a box made for another class from being reused.
        if (auto* b = static_cast<Box*>(lua_touserdata(L, -1)); b && b->cls == cls && b->anchor == anchor &&
                                                               b->id == anchor->id()) {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);  // cache stays below
    }
    RawGetKey(L, const_cast<ClassInfo*>(cls));
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        RawGetKey(L, &keys::genericMeta);
    }
    Box* b = NewBox(L, cls, -1);
    lua_remove(L, -2);  // the metatable
    b->Hold(ptr, std::move(owner));
    b->anchor = anchor;
    if (anchor) b->id = anchor->id();
    if (anchor) {
        // The stack is cache, box, key, box here, so -4 is the cache. This overwrites a stale
        // entry under the same address; removing the cache afterwards leaves only the box.
        lua_pushlightuserdata(L, ptr);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
        lua_remove(L, -2);
    }
}

// Looks up the exact runtime type, not its nearest exported base: an object of a type that was
// never exported is pushed as the fallback class.
const ClassInfo* DynamicClass(lua_State* L, const std::type_info& type, const ClassInfo* fallback) {
    StateData* d = Data(L);
    if (!d) return fallback;
    auto it = d->dynamicClasses.find(type);
    return it != d->dynamicClasses.end() ? it->second : fallback;
}

void PushValueMetatable(lua_State* L, ValueType type) { RawGetKey(L, &keys::valueMeta[int(type)]); }

// A double holds every integer up to 2^53 in magnitude exactly, so those go as plain numbers.
// Larger ones are passed to the maker as a signed high half, an unsigned low half and an unsigned
// flag: 2^53 + 1 gives 2097152, 1 and false, and -2^53 - 1 gives -2097153, 4294967295 and false.
void PushInt64(lua_State* L, int64_t v) {
    constexpr int64_t kExact = int64_t(1) << 53;
    if (v >= -kExact && v <= kExact) {
        lua_pushnumber(L, lua_Number(v));
        return;
    }
    RawGetKey(L, &keys::int64Maker);
    lua_pushnumber(L, lua_Number(int32_t(uint64_t(v) >> 32)));
    lua_pushnumber(L, lua_Number(uint32_t(uint64_t(v))));
    lua_pushboolean(L, 0);
    lua_call(L, 3, 1);
}

void PushUInt64(lua_State* L, uint64_t v) {
    if (v <= (uint64_t(1) << 53)) {
        lua_pushnumber(L, lua_Number(v));
        return;
    }
    RawGetKey(L, &keys::int64Maker);
    lua_pushnumber(L, lua_Number(uint32_t(v >> 32)));
    lua_pushnumber(L, lua_Number(uint32_t(v)));
    lua_pushboolean(L, 1);
    lua_call(L, 3, 1);
}

namespace {
// LuaJIT 64-bit values print as "123LL" / "123ULL"; decimal strings are accepted as input too.
bool ParseInteger64(lua_State* L, int idx, bool& isUnsigned, int64_t& s, uint64_t& u) {
    // Numbers are refused because the callers convert them first. The index must count from the
    // bottom of the stack: tostring is pushed before the value is copied, which would shift a
    // negative index.
    int t = lua_type(L, idx);
    if (t != kTypeCData && t != LUA_TSTRING) return false;
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    const char* text = lua_tostring(L, -1);
    bool ok = false;
    if (text) {
        char* end = nullptr;
        errno = 0;
        isUnsigned = std::strstr(text, "ULL") != nullptr;
        if (isUnsigned) u = std::strtoull(text, &end, 10);
        else s = std::strtoll(text, &end, 10);
        // Rejects text without digits, values out of range (errno) and trailing text that does not
        // start with a suffix letter: "123LL" stops at L and passes, "12x" fails. Without ULL the
        // text is read as signed, so its limit is INT64_MAX.
        ok = end != text && errno == 0 && (*end == 0 || *end == 'L' || *end == 'U');
    }
    lua_pop(L, 1);
    return ok;
}
}  // namespace

bool IsInteger64(lua_State* L, int idx) {
    bool uns;
    int64_t s;
    uint64_t u;
    return ParseInteger64(L, idx, uns, s, u);
}

int64_t ToInt64(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, idx);
        // Only NaN differs from itself. It and the out-of-range values are handled before the
        // cast, which would be undefined for them.
        if (!(n == n)) return 0;
        if (n <= -9223372036854775808.0) return INT64_MIN;
        // As a double this constant rounds up to 2^63, so the test catches exactly the values too
        // large for int64_t.
        if (n >= 9223372036854775807.0) return INT64_MAX;
        return int64_t(n);
    }
    bool uns = false;
    int64_t s = 0;
    uint64_t u = 0;
    if (!ParseInteger64(L, idx, uns, s, u)) return 0;
    // An unsigned value keeps its bits: 18446744073709551615ULL comes back as -1.
    return uns ? int64_t(u) : s;
}

uint64_t ToUInt64(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, idx);
        // True for negative numbers and NaN. NaN gives 0, and a negative number wraps as in C++,
        // so -1 becomes UINT64_MAX.
        if (!(n >= 0)) return n < 0 ? uint64_t(int64_t(n)) : 0;
        return n >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(n);
    }
    bool uns = false;
    int64_t s = 0;
    uint64_t u = 0;
    if (!ParseInteger64(L, idx, uns, s, u)) return 0;
    return uns ? u : uint64_t(s);
}

std::string TypeName(lua_State* L, int idx) {
    if (Box* b = ToBox(L, idx)) {
        std::string name = b->cls && b->cls->name ? b->cls->name : "object";
        // RaiseArgError cuts this prefix off by its length, so the two must change together.
        return b->Resolve() ? name : "destroyed " + name;
    }
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    return lua_typename(L, lua_type(L, idx));
}

namespace detail {

int RaiseWhere(lua_State* L) {
    // The position lands above the message, so it is moved below before joining, giving position
    // first and message second.
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

int RaiseArgError(lua_State* L, int stackIdx, int shownIdx, ArgStatus status, const std::string& expected) {
    lua_Debug ar;
    const char* name = "?";
    // Level 0 is the bound C function itself, and Lua takes its name from the calling code, so a
    // call through a nameless value shows "?".
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name) name = ar.name;
    std::string got = TypeName(L, stackIdx);
    if (status == ArgStatus::Destroyed)
        return luaL_error(L, "bad argument #%d to '%s' (the %s has been destroyed; check OrvelEngine.Object.IsAlive(obj) before passing it)",
                          shownIdx, name, got.substr(10).c_str());
    return luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", shownIdx, name, expected.c_str(), got.c_str());
}

int RaiseSelfError(lua_State* L, ArgStatus status, const char* className) {
    lua_Debug ar;
    const char* name = "?";
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name) name = ar.name;
    if (!className) className = "object";
    if (status == ArgStatus::Destroyed)
        return luaL_error(L, "cannot call '%s': the %s has been destroyed; check OrvelEngine.Object.IsAlive(obj) before using it",
                          name, className);
    std::string got = TypeName(L, 1);
    return luaL_error(L, "calling '%s' on bad self (%s expected, got %s); call methods with ':'", name, className,
                      got.c_str());
}

// Work tables on the stack, from base_: methods, getters, setters, class table, static getters,
// static setters, constants, metamethods.
enum { kM, kG, kS, kC, kSG, kSS, kK, kMeta, kTables };

ClassBuilder::ClassBuilder(lua_State* L, ClassInfo& info, const char* dottedName) : L_(L), info_(info), name_(dottedName) {
    // Keeps the part after the last dot: "OrvelEngine.GameObject" has it at 11, so the name starts
    // at 12 as "GameObject"; "Util" stays whole.
    std::string shortName = name_.substr(name_.rfind('.') == std::string::npos ? 0 : name_.rfind('.') + 1);
    {
        std::lock_guard lock(detail::ClassInfoMutex());
        detail::SetOnce<const char*>(info_.name, InternName(shortName));
    }
    // The tables are addressed by absolute index from here to Register: with two values already on
    // the stack, base_ is 3 and they fill 3 to 10. Whatever is pushed between the calls of a chain
    // must be popped again, or consumed by the next call.
    base_ = lua_gettop(L) + 1;
    for (int i = 0; i < kTables; ++i) lua_newtable(L);
}

// Functions wait in a list until Register, since only then is it known whether a name has
// overloads. The first call under a name decides whether instances see it.
void ClassBuilder::AddFunction(const char* name, const Candidate& c, bool onInstances) {
    for (auto& [n, entry] : functions_)
        if (n == name) {
            entry.first.push_back(c);
            return;
        }
    functions_.push_back({name, {{c}, onInstances}});
}

void ClassBuilder::AddGetter(const char* name, lua_CFunction getter, lua_CFunction setter) {
    lua_pushcfunction(L_, getter);
    lua_setfield(L_, base_ + kG, name);
    if (setter) {
        lua_pushcfunction(L_, setter);
        lua_setfield(L_, base_ + kS, name);
    }
}

void ClassBuilder::AddStaticGetter(const char* name, lua_CFunction getter, lua_CFunction setter) {
    lua_pushcfunction(L_, getter);
    lua_setfield(L_, base_ + kSG, name);
    if (setter) {
        lua_pushcfunction(L_, setter);
        lua_setfield(L_, base_ + kSS, name);
    }
}

void ClassBuilder::AddStaticGetterOnTop(const char* name, bool withSetter) {
    // The setter was pushed last and so lies on top; it has to be taken off before the getter.
    if (withSetter) lua_setfield(L_, base_ + kSS, name);
    lua_setfield(L_, base_ + kSG, name);
}

void ClassBuilder::AddConstantOnTop(const char* name) {
    // Each lua_setfield pops a value, and the constant goes into two tables, so it is needed
    // twice.
    lua_pushvalue(L_, -1);
    lua_setfield(L_, base_ + kK, name);
    lua_setfield(L_, base_ + kM, name);  // instances read constants too
}

void ClassBuilder::AddMeta(const char* name, lua_CFunction f) {
    lua_pushcfunction(L_, f);
    lua_setfield(L_, base_ + kMeta, name);
}

void ClassBuilder::SetIndexer(lua_CFunction get, lua_CFunction set) {
    indexGet_ = get;
    indexSet_ = set;
}

void ClassBuilder::RegisterDynamicType(const std::type_info& type) {
    if (StateData* d = Data(L_)) d->dynamicClasses[type] = &info_;
}

// Copies the base's members as they are now, so lookups never climb a chain and later additions to
// the base are not seen. Properties and constants copied here overwrite entries of the same name,
// so this belongs before the class's own. Functions are written in Register and replace inherited
// ones, with all their overloads.
void ClassBuilder::InheritFrom(const ClassInfo& base) {
    RawGetKey(L_, const_cast<ClassInfo*>(&base));
    if (!lua_istable(L_, -1)) {
        lua_pop(L_, 1);
        luaL_error(L_, "export %s: its base class %s must be exported first", name_.c_str(),
                   base.name ? base.name : "?");
        return;
    }
    // Methods go both to instances and to the class table. New is not among them, as it is added
    // for the class table only, so a base's constructors are not inherited. Neither are
    // metamethods and the indexer, which a derived class must name itself.
    const std::pair<const char*, int> copies[] = {{"__methods", kM},       {"__getters", kG},
                                                  {"__setters", kS},       {"__methods", kC},
                                                  {"__staticgetters", kSG}, {"__staticsetters", kSS},
                                                  {"__constants", kK}};
    for (auto [field, target] : copies) {
        lua_getfield(L_, -1, field);
        lua_pushnil(L_);
        while (lua_next(L_, -2)) {
            // lua_next needs the key to continue, and lua_rawset pops key and value, so a second
            // copy of the key is slipped under the value first.
            lua_pushvalue(L_, -2);
            lua_insert(L_, -2);
            lua_rawset(L_, base_ + target);
        }
        lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
}

ClassBuilder::~ClassBuilder() {
    // A chain that never registered is a programming error that would leave its class missing
    // without a word; an exception on its way through is not, and goes on.
    if (!registered_ && std::uncaught_exceptions() == 0) {
        std::fprintf(stderr, "lua::Class \"%s\" was never registered: end its chain with .Register()\n", name_.c_str());
        std::abort();
    }
}

void ClassBuilder::Register() {
    if (registered_) throw std::logic_error("lua::Class \"" + name_ + "\" is registered twice");
    registered_ = true;
    lua_State* L = L_;
    // Functions: one thunk, or a dispatcher over the overloads.
    for (auto& [name, entry] : functions_) {
        auto& [cands, onInstances] = entry;
        if (cands.size() == 1) {
            lua_pushcfunction(L, cands[0].call);
        } else {
            // The closure outlives this builder, so the candidates are copied into memory that Lua
            // owns and keeps through the upvalue. A byte copy is enough because a Candidate holds
            // only function pointers. ByteArray.New, with two factories, becomes a dispatcher over
            // 2 candidates; its ToString is a bare thunk.
            void* mem = lua_newuserdata(L, sizeof(Candidate) * cands.size());
            std::memcpy(mem, cands.data(), sizeof(Candidate) * cands.size());
            lua_pushinteger(L, lua_Integer(cands.size()));
            lua_pushfstring(L, "%s.%s", info_.name, name.c_str());
            lua_pushcclosure(L, Dispatch, 3);
        }
        if (onInstances) {
            lua_pushvalue(L, -1);
            lua_setfield(L, base_ + kM, name.c_str());
        }
        lua_setfield(L, base_ + kC, name.c_str());
    }

    // The instance metatable.
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushlightuserdata(L, &keys::boxMarker);
    lua_rawseti(L, mt, 1);
    RawGetKey(L, &keys::gc);
    lua_setfield(L, mt, "__gc");
    RawGetKey(L, &keys::eq);
    lua_setfield(L, mt, "__eq");
    RawGetKey(L, &keys::tostring);
    lua_setfield(L, mt, "__tostring");
    lua_pushstring(L, info_.name);
    lua_setfield(L, mt, "__name");
    // Copied after the defaults, so a class's own __eq or __tostring replaces the shared one.
    // __index and __newindex are set later and win over entries of those names.
    lua_pushnil(L);
    while (lua_next(L, base_ + kMeta)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, mt);
    }
    // __index = factory(methods, getters, fallback)
    RawGetKey(L, &keys::indexFactory);
    lua_pushvalue(L, base_ + kM);
    lua_pushvalue(L, base_ + kG);
    lua_pushvalue(L, base_ + kSG);
    if (indexGet_) lua_pushcfunction(L, indexGet_);
    else lua_pushnil(L);
    // The upvalue is pushed even as nil, because IndexFallback tests it to learn whether the class
    // has an indexer.
    lua_pushcclosure(L, IndexFallback, 1);
    lua_call(L, 4, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, base_ + kS);   // kSetters
    lua_pushvalue(L, base_ + kG);   // kGetters
    if (indexSet_) lua_pushcfunction(L, indexSet_);  // kIndexSetter
    else lua_pushnil(L);
    lua_pushvalue(L, base_ + kSS);  // kStaticSetters
    lua_pushvalue(L, base_ + kSG);  // kStaticGetters
    lua_pushcclosure(L, NewIndex, kNewIndexUpvalues);
    lua_setfield(L, mt, "__newindex");
    // These fields hold the very tables the lookups use, under the names by which InheritFrom
    // reads them when a derived class is exported.
    lua_pushvalue(L, base_ + kM);
    lua_setfield(L, mt, "__methods");
    lua_pushvalue(L, base_ + kG);
    lua_setfield(L, mt, "__getters");
    lua_pushvalue(L, base_ + kS);
    lua_setfield(L, mt, "__setters");
    lua_pushvalue(L, base_ + kSG);
    lua_setfield(L, mt, "__staticgetters");
    lua_pushvalue(L, base_ + kSS);
    lua_setfield(L, mt, "__staticsetters");
    lua_pushvalue(L, base_ + kK);
    lua_setfield(L, mt, "__constants");
    RawSetKey(L, &info_);  // pops mt

    // The class table's metatable: static properties and constants.
    lua_newtable(L);
    RawGetKey(L, &keys::staticIndexFactory);
    lua_pushvalue(L, base_ + kSG);
    lua_pushvalue(L, base_ + kK);
    lua_call(L, 2, 1);
    lua_setfield(L, -2, "__index");
    // The order must match the upvalue numbers in StaticNewIndex: 1 setters, 2 getters, 3
    // constants, 4 name.
    lua_pushvalue(L, base_ + kSS);
    lua_pushvalue(L, base_ + kSG);
    lua_pushvalue(L, base_ + kK);
    lua_pushstring(L, info_.name);
    lua_pushcclosure(L, StaticNewIndex, 4);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, base_ + kC);

    // Place the class table under its dotted name, creating namespace tables on the way.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    for (;;) {
        // For "Pool.PoolManager" the first round finds the dot at 4, enters or creates Pool and
        // goes on from 5; the second finds no dot and stores the class there.
        size_t dot = name_.find('.', start);
        std::string part = name_.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            lua_pushvalue(L, base_ + kC);
            lua_setfield(L, -2, part.c_str());
            lua_pop(L, 1);
            break;
        }
        lua_getfield(L, -1, part.c_str());
        // An existing table is kept, so classes of one namespace share it; any other value under
        // that name is replaced.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    // Drops the work tables and leaves the stack as the constructor found it. What is still needed
    // lives on in the registry, the closures and the class table.
    lua_settop(L, base_ - 1);
}

}  // namespace detail
}  // namespace lua
