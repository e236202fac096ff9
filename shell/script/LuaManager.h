#pragma once
// The one Lua interpreter of the app, registered as "LuaManager". Creating it builds the state
// (reader, native libraries, every exported class, suspended scripts); InitStart sets up the
// search paths and script bundles, runs "Main" and starts the per-frame driver.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lua/Looper.h"
#include "lua/State.h"
#include "orvel/Object.h"
#include "shell/core/Manager.h"

class LuaLoader;

class LuaManager : public Manager {
public:
    LuaManager();
    ~LuaManager() override;

    void OnCreate() override;
    void OnDestroy() override;

    // PrepareScripts, then Main.lua and its global Main, then the per-frame driver.
    void InitStart();
    // The search paths, the script bundles (the fixed ones and the LuaBundles table) and the
    // start-up scripts, without running Main: what the script harness runs its script on.
    void PrepareScripts();
    // The per-frame driver of the scripts (frame listeners, waits) on the manager's object.
    void StartLooper();
    // Runs a script file ("Logic/Game"; ".lua" optional); a script error is raised (lua::Error).
    lua::Values DoFile(const std::string& filename);
    // Calls the global function by dotted name; none when there is no such function. A script
    // error is raised (lua::Error).
    std::optional<lua::Values> CallFunction(std::string_view funcName, std::span<const lua::Arg> args);
    std::optional<lua::Values> CallFunction(std::string_view funcName, std::initializer_list<lua::Arg> args = {}) {
        return CallFunction(funcName, std::span<const lua::Arg>(args.begin(), args.size()));
    }
    void LuaGC();
    // Closes the state now: never from inside a script call (scripts use CloseAtEndOfFrame).
    void Close();
    // Closes the state at the end of this frame, once no script runs: what a script's
    // LuaManager:Close() does, since the state cannot close under the call that asks.
    void CloseAtEndOfFrame();

    // The fixed bundles opened by InitStart in bundle mode, in order.
    static const std::span<const char* const> FixedBundles();

    lua::State* lua() const { return lua_.get(); }
    LuaLoader* loader() const { return loader_.get(); }
    lua::Looper* loop() const { return loop_.Get(); }

private:
    void InitLuaPath();
    void InitLuaBundle();
    void OpenScriptBundles();
    void StartMain();

    void CloseUnderAScript();
    std::unique_ptr<LuaLoader> loader_;
    std::unique_ptr<lua::State> lua_;
    orvel::Ref<lua::Looper> loop_;
    uint64_t closeHook_ = 0;
};
