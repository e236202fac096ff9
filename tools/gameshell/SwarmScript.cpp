/*
 * Gives a client's Lua scripts the global table Swarm and feeds what they measure to a
 * SwarmRecorder. ExportSwarmPlace stores the client's place in the engine's statics and registers
 * ExportSwarm, which builds the table for a Lua state; the calls find the place again through the
 * current engine. Each call checks its arguments before it records and reports a bad one by
 * throwing BadCall, which Guarded turns into a Lua error. A new function has to be exported
 * through Guarded too, or its exception would escape into Lua.
 */
#include "tools/gameshell/SwarmScript.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/script/ScriptExports.h"
#include "tools/gameshell/SwarmRecorder.h"

namespace {

struct SwarmPlace {
    int index = 0;
    int count = 0;
    SwarmRecorder* recorder = nullptr;
    bool warnedBudget = false;
};

constexpr const char* kTimerMeta = "gameshell.SwarmTimer";
constexpr int kMaxLabels = 8;

SwarmPlace* Place() { return orvel::Engine::Current().FindStatics<SwarmPlace>(); }

// Seconds from an arbitrary start, so only differences mean anything. The steady clock keeps
// timers right when the wall clock is set.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A bad call: its message becomes the Lua error once the C++ objects of the call are gone.
struct BadCall : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Longer messages are cut to 319 characters. Callers pass c_str() because the values go through C
// varargs.
std::string Say(const char* format, auto... values) {
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The name at `arg`, checked; `what` names the call in errors.
std::string CheckName(lua_State* L, int arg, const char* what) {
    if (lua_type(L, arg) != LUA_TSTRING) throw BadCall(Say("%s: the name (argument %d) is not a string", what, arg));
    size_t length = 0;
    const char* text = lua_tolstring(L, arg, &length);
    std::string name(text, length);
    if (!IsSeriesName(name))
        throw BadCall(Say("%s: the name \"%s\" takes 1 to 64 letters, digits, '_', '-' or ':'", what, name.substr(0, 80).c_str()));
    if (IsBuiltInLatency(name))
        throw BadCall(Say("%s: \"%s\" is measured by the swarm itself (connect, init, update, frame); pick another name", what,
                          name.c_str()));
    return name;
}

// The labels table at `arg` (absent or nil: none), rendered.
std::string CheckLabels(lua_State* L, int arg, const char* what) {
    if (lua_isnoneornil(L, arg)) return "";
    if (lua_type(L, arg) != LUA_TTABLE) throw BadCall(Say("%s: the labels (argument %d) are not a table", what, arg));
    std::vector<std::pair<std::string, std::string>> labels;
    // lua_next takes the previous key from the top of the stack, and nil starts the traversal, so
    // each round has to leave exactly the key there.
    lua_pushnil(L);
    while (lua_next(L, arg) != 0) {
        int keyType = lua_type(L, -2), type = lua_type(L, -1);
        // Only a real string key is converted: lua_tostring changes a number in place, and a
        // changed key would confuse lua_next. A number value may be converted, as only its copy on
        // the stack changes.
        std::string key = keyType == LUA_TSTRING ? lua_tostring(L, -2) : "";
        std::string value = type == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                            : (type == LUA_TSTRING || type == LUA_TNUMBER) ? std::string(lua_tostring(L, -1))
                                                                          : "";
        lua_pop(L, 1);
        if (keyType != LUA_TSTRING || !IsLabelKey(key) || (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TBOOLEAN)) {
            lua_pop(L, 1);  // the key: the traversal ends here
            if (keyType != LUA_TSTRING) throw BadCall(Say("%s: label keys are strings", what));
            if (!IsLabelKey(key))
                throw BadCall(Say("%s: the label \"%s\" takes [A-Za-z_][A-Za-z0-9_]* and is none of name, le, shard", what,
                                  key.substr(0, 80).c_str()));
            throw BadCall(Say("%s: the label \"%s\" takes a string, a number or a boolean", what, key.c_str()));
        }
        labels.emplace_back(std::move(key), std::move(value));
        // Tested after the append, so eight labels pass and the ninth fails. The pop removes the
        // key, as no further lua_next will.
        if (int(labels.size()) > kMaxLabels) {
            lua_pop(L, 1);
            throw BadCall(Say("%s: at most %d labels", what, kMaxLabels));
        }
    }
    return RenderLabels(std::move(labels));
}

double CheckNumber(lua_State* L, int arg, const char* what, const char* meaning) {
    if (lua_type(L, arg) != LUA_TNUMBER) throw BadCall(Say("%s: the %s (argument %d) is not a number", what, meaning, arg));
    double value = lua_tonumber(L, arg);
    if (!std::isfinite(value)) throw BadCall(Say("%s: the %s is not a finite number", what, meaning));
    return value;
}

// A series over the budget is dropped with one warning per client.
void Recorded(bool ok, const char* what) {
    if (ok) return;
    SwarmPlace* place = Place();
    if (!place || place->warnedBudget) return;
    place->warnedBudget = true;
    orvel::Log::Warning(std::string("Swarm: ") + what +
                        ": too many distinct series in this swarm (labels with ids in them?); new series are dropped");
}

int Observe(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Observe");
    double seconds = CheckNumber(L, 2, "Swarm.Observe", "seconds");
    if (seconds < 0) throw BadCall(Say("Swarm.Observe: %g seconds is below 0", seconds));
    std::string labels = CheckLabels(L, 3, "Swarm.Observe");
    // The arguments are checked before this test, so a faulty script fails the same way with or
    // without a recorder.
    if (SwarmPlace* place = Place(); place && place->recorder)
        Recorded(place->recorder->Observe({std::move(name), std::move(labels)}, seconds), "Swarm.Observe");
    return 0;
}

int Count(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Count");
    // An explicit nil also means 1, which lets a script give labels without a count:
    // Swarm.Count("kills", nil, {map = "a"}).
    double n = lua_isnoneornil(L, 2) ? 1 : CheckNumber(L, 2, "Swarm.Count", "count");
    if (n < 0) throw BadCall(Say("Swarm.Count: a counter only goes up (%g); use Swarm.Gauge for a value that goes down", n));
    std::string labels = CheckLabels(L, 3, "Swarm.Count");
    if (SwarmPlace* place = Place(); place && place->recorder)
        Recorded(place->recorder->Count({std::move(name), std::move(labels)}, n), "Swarm.Count");
    return 0;
}

int Gauge(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Gauge");
    double value = CheckNumber(L, 2, "Swarm.Gauge", "value");
    std::string labels = CheckLabels(L, 3, "Swarm.Gauge");
    // Unlike Observe and Count, this passes the client's index, so that the recorder can tell one
    // client's value from another's.
    if (SwarmPlace* place = Place(); place && place->recorder)
        Recorded(place->recorder->SetGauge(place->index, {std::move(name), std::move(labels)}, value), "Swarm.Gauge");
    return 0;
}

// Swarm.Timer(name[, labels]): a table with Stop; the name and labels are checked now.
int Timer(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Timer");
    std::string labels = CheckLabels(L, 2, "Swarm.Timer");
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "name");
    // Stored already rendered, so later changes to the caller's labels table do not reach this
    // timer.
    lua_pushlstring(L, labels.data(), labels.size());
    lua_setfield(L, -2, "_labels");
    lua_pushnumber(L, Now());
    lua_setfield(L, -2, "_start");
    luaL_getmetatable(L, kTimerMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// timer:Stop(): records and returns the seconds since Swarm.Timer; a second Stop returns nil.
int TimerStop(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) throw BadCall("timer:Stop: call it with ':' on what Swarm.Timer returned");
    lua_getfield(L, 1, "_start");
    // The first Stop clears _start, so on a second call the nil just fetched is itself the return
    // value.
    if (lua_isnil(L, -1)) return 1;
    // The script can write to the table, so a _start ahead of the clock counts as 0 seconds.
    double seconds = std::max(0.0, Now() - lua_tonumber(L, -1));
    lua_getfield(L, 1, "name");
    lua_getfield(L, 1, "_labels");
    // lua_tostring gives null for a field the script has replaced with, say, a table, and a
    // std::string must not be built from null.
    SeriesId id{lua_tostring(L, -2) ? lua_tostring(L, -2) : "", lua_tostring(L, -1) ? lua_tostring(L, -1) : ""};
    lua_pushnil(L);
    lua_setfield(L, 1, "_start");
    if (SwarmPlace* place = Place(); place && place->recorder) Recorded(place->recorder->Observe(id, seconds), "timer:Stop");
    lua_pushnumber(L, seconds);
    return 1;
}

// The Lua entry of F: a bad call is raised only after F's C++ objects are gone.
template <int (*F)(lua_State*)>
int Guarded(lua_State* L) {
    // Stays -1 if F throws, which marks that the error message is on top of the stack.
    int results = -1;
    try {
        results = F(L);
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
    }
    // lua_error does not return and may leave by longjmp, which skips destructors. By now F's
    // locals and the exception are destroyed, and only an int is left.
    return results >= 0 ? results : lua_error(L);
}

void ExportSwarm(lua_State* L) {
    const SwarmPlace* place = orvel::Engine::Current().FindStatics<SwarmPlace>();
    if (!place) return;
    // True only when the metatable is new to this Lua state. It is pushed either way, so the pop
    // after the block is needed in both cases.
    if (luaL_newmetatable(L, kTimerMeta)) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, Guarded<TimerStop>);
        lua_setfield(L, -2, "Stop");
        // The method table becomes __index, so timer:Stop is found there while name, _labels and
        // _start stay in each timer's own table.
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 6);
    lua_pushinteger(L, place->index);
    lua_setfield(L, -2, "index");
    lua_pushinteger(L, place->count);
    lua_setfield(L, -2, "count");
    const std::pair<const char*, lua_CFunction> functions[] = {
        {"Timer", Guarded<Timer>}, {"Observe", Guarded<Observe>}, {"Count", Guarded<Count>}, {"Gauge", Guarded<Gauge>}};
    for (auto& [field, fn] : functions) {
        lua_pushcfunction(L, fn);
        lua_setfield(L, -2, field);
    }
    lua_setglobal(L, "Swarm");
}

}  // namespace

void ExportSwarmPlace(int index, int count, SwarmRecorder* recorder) {
    auto& place = orvel::Engine::Current().Statics<SwarmPlace>();
    place.index = index;
    place.count = count;
    place.recorder = recorder;
    ScriptExports::Get().exporters.push_back(&ExportSwarm);
}
