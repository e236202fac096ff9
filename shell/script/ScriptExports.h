#pragma once
// The shell's classes that every new Lua state gets beside the engine's. The entry lists them
// (shell/boot/LuaExports.cpp) and installs the list per app, so the script host needs to know
// none of the folders above it.
#include <vector>

struct lua_State;

struct ScriptExports {
    using Exporter = void (*)(lua_State*);
    std::vector<Exporter> exporters;  // in order: base classes before derived ones

    // This app's list (empty until the entry installs it).
    static ScriptExports& Get();
    // Runs every exporter on L.
    static void Apply(lua_State* L);
};
