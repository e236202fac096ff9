/*
 * Keeps one exporter list per engine and runs it, in list order, on a given Lua state.
 */
#include "shell/script/ScriptExports.h"

#include "orvel/Engine.h"

ScriptExports& ScriptExports::Get() { return orvel::Engine::Current().Statics<ScriptExports>(); }

void ScriptExports::Apply(lua_State* L) {
    for (Exporter exporter : Get().exporters) exporter(L);
}
