#pragma once
// Per-state data of the binding layer, reached from any thread of the state. Internal to lua/.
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
    // Dotted names called by C++ ("Game.Net.OnTick"): the registry reference of an array of
    // their parts as interned strings, so that a call walks the path without hashing or
    // comparing text. The walk itself runs on every call, so replacing a table on the path or
    // the function takes effect at once.
    struct DottedName {
        int partsRef;
        int parts;
    };
    std::unordered_map<std::string, DottedName, StringHash, std::equal_to<>> dottedNames;
    // The name called last, checked before the map: callers repeat one name in a row (an event
    // batch, a frame's ticks), and a compare costs less than a hash.
    std::string lastDottedName;
    DottedName lastDotted{0, 0};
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
