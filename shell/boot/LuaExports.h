#pragma once
// Every class the shell exports to the scripts (each class's glue in its X_lua.cpp beside the
// class). InstallShellExports() gives the list to this app's new Lua states (ScriptExports).
struct lua_State;

void RegisterShellExports(lua_State* L);
void InstallShellExports();
