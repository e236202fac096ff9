// Script glue of GameManager.
#include "lua/Class.h"
#include "shell/update/GameManager.h"

namespace {
// Lets scripts call two steps of the game manager, through free functions that forward to the
// members of the same names.
void CheckExtractResource(GameManager& g) { g.CheckExtractResource(); }
void OnResourceInited(GameManager& g) { g.OnResourceInited(); }
}  // namespace

void LuaExport_GameManager(lua_State* L) {
    lua::Class<GameManager>(L, "GameManager")
        .Base<Manager>()
        .Method<&CheckExtractResource>("CheckExtractResource")
        .Method<&OnResourceInited>("OnResourceInited")
        .Static<&GameManager::NotifyContentReady>("NotifyContentReady")
        .Register();
}
