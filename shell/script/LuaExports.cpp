#include "shell/script/LuaExports.h"

// Each exported shell class has its glue in X_lua.cpp beside the class, defining
// `void LuaExport_X(lua_State*)`; list it here, base classes before derived ones.

void RegisterShellExports(lua_State* L) {
    (void)L;
}
