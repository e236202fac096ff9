#pragma once
// `gameshell exec SCRIPT.lua`: runs one Lua file inside the started framework, where `run` stands
// once the content is current: the facade with its managers on "GameManager", the Lua manager's
// state (the script's folder and `paths` read before the app's scripts), the network manager
// opened, timers and the frame loop. It steps frames while the script still has work (suspended
// coroutines or frame listeners) and until it quits.
//
// With `app` it takes an app package's configuration, shipped content and scripts (the content
// copied into a throw-away data folder, as a first start would unpack it); without, a built-in
// minimal configuration that reads scripts from disk only.
//
// Exit status (tools/gameshell/ExitCode.h): the app's exit code after
// OrvelEngine.Application.Quit(code), 0 when the script finished, 1 on an uncaught script error
// (and under `strict` on any error-level log line), 3 when it still runs after `frames` frames,
// 2 when the script or the app package cannot be used.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gameshell/SnapshotRecorder.h"

struct HarnessOptions {
    std::string script;              // the Lua file
    std::string app;                 // an app package folder; empty: the built-in configuration
    std::vector<std::string> paths;  // more script folders, read after the script's own
    double fixedDt = 1.0 / 30;       // frame time in seconds
    uint64_t frames = 0;             // fail when the script still runs after this many frames (0: no limit)
    bool strict = false;             // the first error-level log line fails the run (StrictMode.h)
    SnapshotOptions snapshot;        // pictures of the screen (SnapshotRecorder.h)
};

int RunScriptHarness(const HarnessOptions& options);
