#include "tools/gameshell/SpecRunner.h"

#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <string>

#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/script/LuaManager.h"
#include "tools/gameshell/ExitCode.h"

// Where the build found busted and the C modules it loads (Debian's places otherwise).
#ifndef GAMESHELL_BUSTED_DIR
#define GAMESHELL_BUSTED_DIR "/usr/share/lua/5.1"
#endif
#ifndef GAMESHELL_LUA_CMODULE_DIR
#define GAMESHELL_LUA_CMODULE_DIR "/usr/lib/x86_64-linux-gnu/lua/5.1"
#endif

namespace {

constexpr const char* kResult = "__GameshellSpecs";

// Runs busted's own command-line runner in a coroutine. busted ends a run with os.exit; here that
// ends the coroutine instead, so the framework stops in order. Its argument parser is wrapped to
// tell bad arguments (2) from failed tests (1). The result table is a global the frame loop reads:
// busted's insulation restores globals to what they were, and this one was there before.
const char* const kBootstrap = R"lua(
local args, lpath, cpath, resultName = ...
package.path = lpath .. ";" .. package.path
package.cpath = cpath .. ";" .. package.cpath
local result = {}
_G[resultName] = result

local found, compatibility = pcall(require, "busted.compatibility")
if not found then
  io.stderr:write("gameshell test: busted is not installed (install lua-busted and lua-luassert): ", tostring(compatibility), "\n")
  result.status = 2
  return
end
local Exit = {}
compatibility.exit = function(code) error(setmetatable({ code = code }, Exit), 0) end

local path = require "pl.path"
local makeCli = require "busted.modules.cli"
package.loaded["busted.modules.cli"] = function(options)
  local cli = makeCli(options)
  local parse = cli.parse
  cli.parse = function(self, argv)
    local parsed, err = parse(self, argv)
    if not parsed then
      result.badArguments = true
      return nil, err
    end
    for _, root in ipairs(parsed.ROOT or {}) do
      local full = path.isabs(root) and root or path.join(parsed.directory or ".", root)
      if not path.exists(full) then
        result.badArguments = true
        return nil, "gameshell test: no spec file or folder " .. root
      end
    end
    return parsed, err
  end
  return cli
end

arg = args
StartCoroutine(function()
  -- Called from this chunk, busted names itself "gameshell test" in its messages.
  local runner = require("busted.runner")
  local ok, err = pcall(function() runner({ standalone = false }) end)
  if ok then
    result.status = 0
  elseif getmetatable(err) == Exit then
    result.status = result.badArguments and 2 or (err.code == 0 and 0 or 1)
  else
    io.stderr:write("gameshell test: busted stopped: ", tostring(err), "\n")
    result.status = 1
  end
end)
)lua";

void Start(lua::State& state, const SpecOptions& options) {
    lua_State* L = state.L();
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kBootstrap, std::strlen(kBootstrap), "@gameshell test") != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, top);
        throw lua::Error(message);
    }
    lua_createtable(L, int(options.bustedArgs.size()), 1);
    lua_pushstring(L, "gameshell test");
    lua_rawseti(L, -2, 0);
    for (size_t i = 0; i < options.bustedArgs.size(); ++i) {
        lua_pushlstring(L, options.bustedArgs[i].data(), options.bustedArgs[i].size());
        lua_rawseti(L, -2, int(i + 1));
    }
    lua_pushstring(L, GAMESHELL_BUSTED_DIR "/?.lua;" GAMESHELL_BUSTED_DIR "/?/init.lua");
    lua_pushstring(L, GAMESHELL_LUA_CMODULE_DIR "/?.so");
    lua_pushstring(L, kResult);
    if (lua_pcall(L, 4, 0, 0) != 0) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error without message)";
        lua_settop(L, top);
        throw lua::Error(message);
    }
    lua_settop(L, top);
}

// busted's exit status once it is done.
std::optional<int> Finished(lua::State& state) {
    lua_State* L = state.L();
    lua_getglobal(L, kResult);
    std::optional<int> status;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "status");
        if (lua_isnumber(L, -1)) status = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
    } else {
        status = exitcode::kFailure;  // a spec replaced the shell's global
    }
    lua_pop(L, 1);
    return status;
}

}  // namespace

int RunSpecs(const SpecOptions& options) {
    std::error_code ec;
    HarnessTask task;
    task.load = [&](LuaManager& lua) { Start(*lua.lua(), options); };
    task.poll = [](lua::State& state) -> std::optional<int> {
        std::optional<int> status = Finished(state);
        // An uncaught error of the app's own scripts (a coroutine, a callback) fails the run.
        if (status && *status == exitcode::kOk && state.errorCount() > 0) {
            orvel::Log::Error("gameshell test: the tests passed, but " + std::to_string(state.errorCount()) +
                              " script error(s) were reported outside them");
            return exitcode::kFailure;
        }
        return status;
    };
    HarnessOptions harness = options.harness;
    harness.logTag = "gameshell test";
    harness.work = "the specs still run";
    return RunInFramework(harness, std::filesystem::current_path(ec).string(), task);
}
