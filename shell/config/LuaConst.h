#pragma once
// Settings of the Lua binding layer. The shell itself reads none of them; the source folders
// matter in development mode only.
#include <string>

struct LuaConst {
    std::string luaDir;      // the app's asset data path + "/GameShell/Lua2"
    std::string bindingDir;  // the binding layer's own scripts: asset data path + "/GameShell/LuaBinding/Lua"
    std::string osDir = "Android";
    std::string luaResDir;   // "{persistent data path}/{osDir}/Lua": writable scripts
    std::string zbsDir;      // luaResDir + "/mobdebug/"
    bool openLuaSocket = true;
    bool openLuaDebugger = false;

    LuaConst();
    static LuaConst& Current();
};
