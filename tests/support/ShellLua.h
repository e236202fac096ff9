#pragma once
// The current app's Lua state with every exported class, for tests of script glue: made on first
// use (a "GameManager" holding the Lua manager), and a chunk's first result as text.
#include <exception>
#include <string>

#include "lua/State.h"
#include "orvel/GameObject.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"

namespace test {

// The chunk's first result as text ("nil" for none), or "error: " and the message when it fails.
inline std::string EvalInShell(lua::State*& lua, const std::string& code) {
    if (!lua) {
        InstallShellExports();
        orvel::GameObject::Create("GameManager");
        lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua)->lua();
    }
    try {
        auto v = lua->DoString(code);
        return v.empty() || v[0].isNil() ? "nil" : v[0].toString();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace test
