#pragma once
// Registers every class the shell exports to the scripts (each class's glue in its X_lua.cpp).
struct lua_State;

void RegisterShellExports(lua_State* L);
