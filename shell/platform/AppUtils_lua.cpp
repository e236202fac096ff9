// Script glue of AppUtils: the device actions that exist in the shell.
#include "lua/Class.h"
#include "shell/platform/AppUtils.h"

void LuaExport_AppUtils(lua_State* L) {
    lua::Class<AppUtils>(L, "AppUtils").New<>().Static<&AppUtils::CopyAssetsFile>("CopyAssetsFile");
}
