#pragma once
// Per-state data of the binding layer, reached from any thread of the state. Internal to lua/.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "lua/Stack.h"

namespace orvel {
class Component;
}

namespace lua {

class State;
class Scheduler;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct StateData {
    std::shared_ptr<detail::StateAnchor> anchor;
    State* owner = nullptr;
    Scheduler* scheduler = nullptr;
    std::unordered_map<std::type_index, const ClassInfo*> dynamicClasses;
    // Component fields for scripts (set by the engine exports).
    int (*componentIndex)(lua_State* L, orvel::Component& c, const char* key) = nullptr;  // pushes 1 or 0
    bool (*componentNewIndex)(lua_State* L, orvel::Component& c, const char* key, int valueIdx) = nullptr;
    int errorCount = 0;
    int tracebackRef = -2;  // registry reference of the message handler
    int typeRef = LUA_NOREF;  // the library's `type`, which callers test with
    // The callers of dotted names called by C++ and Util.CallMethod2 (lua/DottedNames.h), one
    // per argument count, made on first use.
    struct NameCallers {
        static constexpr int kMaxArgs = 15;
        const void* globals = nullptr;  // the globals table they look in
        std::array<int, kMaxArgs + 1> refs;  // registry references, LUA_NOREF until made
        NameCallers() { refs.fill(LUA_NOREF); }
    };
    std::unordered_map<std::string, NameCallers, StringHash, std::equal_to<>> callers;
    std::pair<const std::string, NameCallers>* lastCaller = nullptr;  // the name called last
};

StateData* Data(lua_State* L);
void InstallData(lua_State* L, StateData* data);

// Registry keys (addresses of these).
namespace keys {
extern char boxMarker, boxCache, genericMeta, eq, gc, tostring, indexFactory, staticIndexFactory,
    int64Maker, traceback, valueMeta[5];
}

// Creates the shared metamethods and factories; once per state.
void InitClassSupport(lua_State* L);

}  // namespace lua
