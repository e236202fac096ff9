#include "tools/gameshell/SwarmScript.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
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

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The name at `arg`, checked; `what` names the call in errors.
std::string CheckName(lua_State* L, int arg, const char* what) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    std::string name(text, length);
    if (!IsSeriesName(name))
        luaL_error(L, "%s: the name \"%s\" takes 1 to 64 letters, digits, '_', '-' or ':'", what, name.c_str());
    if (IsBuiltInLatency(name))
        luaL_error(L, "%s: \"%s\" is measured by the swarm itself (connect, init, update, frame); pick another name", what,
                   name.c_str());
    return name;
}

// The labels table at `arg` (absent or nil: none), rendered.
std::string CheckLabels(lua_State* L, int arg, const char* what) {
    if (lua_isnoneornil(L, arg)) return "";
    luaL_checktype(L, arg, LUA_TTABLE);
    std::vector<std::pair<std::string, std::string>> labels;
    lua_pushnil(L);
    while (lua_next(L, arg) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "%s: label keys are strings", what);
        std::string key = lua_tostring(L, -2);
        if (!IsLabelKey(key))
            luaL_error(L, "%s: the label \"%s\" takes [A-Za-z_][A-Za-z0-9_]* and is none of name, le, shard", what, key.c_str());
        int type = lua_type(L, -1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TBOOLEAN)
            luaL_error(L, "%s: the label \"%s\" takes a string, a number or a boolean", what, key.c_str());
        std::string value = type == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false") : std::string(lua_tostring(L, -1));
        labels.emplace_back(std::move(key), std::move(value));
        lua_pop(L, 1);
        if (int(labels.size()) > kMaxLabels) luaL_error(L, "%s: at most %d labels", what, kMaxLabels);
    }
    return RenderLabels(std::move(labels));
}

double CheckFinite(lua_State* L, int arg, const char* what, const char* meaning) {
    double value = luaL_checknumber(L, arg);
    if (!std::isfinite(value)) luaL_error(L, "%s: the %s is not a finite number", what, meaning);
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
    double seconds = CheckFinite(L, 2, "Swarm.Observe", "seconds");
    if (seconds < 0) luaL_error(L, "Swarm.Observe: %f seconds is below 0", seconds);
    std::string labels = CheckLabels(L, 3, "Swarm.Observe");
    if (SwarmPlace* place = Place(); place && place->recorder)
        Recorded(place->recorder->Observe({std::move(name), std::move(labels)}, seconds), "Swarm.Observe");
    return 0;
}

int Count(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Count");
    double n = lua_isnoneornil(L, 2) ? 1 : CheckFinite(L, 2, "Swarm.Count", "count");
    std::string labels = CheckLabels(L, 3, "Swarm.Count");
    if (n < 0) luaL_error(L, "Swarm.Count: a counter only goes up (%f); use Swarm.Gauge for a value that goes down", n);
    if (SwarmPlace* place = Place(); place && place->recorder)
        Recorded(place->recorder->Count({std::move(name), std::move(labels)}, n), "Swarm.Count");
    return 0;
}

int Gauge(lua_State* L) {
    std::string name = CheckName(L, 1, "Swarm.Gauge");
    double value = CheckFinite(L, 2, "Swarm.Gauge", "value");
    std::string labels = CheckLabels(L, 3, "Swarm.Gauge");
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
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "_start");
    if (lua_isnil(L, -1)) return 1;
    double seconds = std::max(0.0, Now() - lua_tonumber(L, -1));
    lua_getfield(L, 1, "name");
    lua_getfield(L, 1, "_labels");
    SeriesId id{lua_tostring(L, -2) ? lua_tostring(L, -2) : "", lua_tostring(L, -1) ? lua_tostring(L, -1) : ""};
    lua_pushnil(L);
    lua_setfield(L, 1, "_start");
    if (SwarmPlace* place = Place(); place && place->recorder) Recorded(place->recorder->Observe(id, seconds), "timer:Stop");
    lua_pushnumber(L, seconds);
    return 1;
}

void ExportSwarm(lua_State* L) {
    const SwarmPlace* place = orvel::Engine::Current().FindStatics<SwarmPlace>();
    if (!place) return;
    if (luaL_newmetatable(L, kTimerMeta)) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, TimerStop);
        lua_setfield(L, -2, "Stop");
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 6);
    lua_pushinteger(L, place->index);
    lua_setfield(L, -2, "index");
    lua_pushinteger(L, place->count);
    lua_setfield(L, -2, "count");
    const std::pair<const char*, lua_CFunction> functions[] = {{"Timer", Timer}, {"Observe", Observe}, {"Count", Count}, {"Gauge", Gauge}};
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
