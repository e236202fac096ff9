#pragma once
// `gameshell exec SCRIPT.lua`: runs one Lua file on a fresh headless engine with the Lua state and
// every exported class, then keeps stepping frames while the script still has work (suspended
// coroutines or frame listeners) and until it quits. Exit status: the app's exit code after
// OrvelEngine.Application.Quit(code), 0 when the script finished, 1 on an uncaught script error
// or when it still runs after `frames` frames.
#include <cstdint>
#include <string>

struct HarnessOptions {
    std::string script;        // the Lua file
    double fixedDt = 1.0 / 30; // frame time in seconds
    uint64_t frames = 0;       // fail when the script still runs after this many frames (0: no limit)
};

int RunScriptHarness(const HarnessOptions& options);
