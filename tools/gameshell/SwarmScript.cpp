/*
 * Keeps one client's index and count in the current engine's statics and registers an exporter
 * that turns them into the Lua global `Swarm`. An engine for which no place was stored gets no
 * global, because the exporter returns early.
 */
#include "tools/gameshell/SwarmScript.h"

#include <lua.hpp>

#include "orvel/Engine.h"
#include "shell/script/ScriptExports.h"

namespace {

struct SwarmPlace {
    int index = 0;
    int count = 0;
};

void ExportSwarm(lua_State* L) {
    const SwarmPlace* place = orvel::Engine::Current().FindStatics<SwarmPlace>();
    if (!place) return;
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, place->index);
    lua_setfield(L, -2, "index");
    lua_pushinteger(L, place->count);
    lua_setfield(L, -2, "count");
    lua_setglobal(L, "Swarm");
}

}  // namespace

void ExportSwarmPlace(int index, int count) {
    auto& place = orvel::Engine::Current().Statics<SwarmPlace>();
    place.index = index;
    place.count = count;
    ScriptExports::Get().exporters.push_back(&ExportSwarm);
}
