/*
 * Derives the Lua folders from the application's paths; members initialise in declaration order,
 * so osDir is ready for luaResDir, and luaResDir for zbsDir.
 */
#include "shell/config/LuaConst.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"

LuaConst::LuaConst()
    : luaDir(orvel::Application::dataPath() + "/GameShell/Lua2"),
      bindingDir(orvel::Application::dataPath() + "/GameShell/LuaBinding/Lua"),
      luaResDir(orvel::Application::persistentDataPath() + "/" + osDir + "/Lua"),
      zbsDir(luaResDir + "/mobdebug/") {}

LuaConst& LuaConst::Current() { return orvel::Engine::Current().Statics<LuaConst>(); }
