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
// (and under `strict` on any error-level log line no `allowed` pattern matches, until the end of
// the teardown), 3 when it still runs after `frames` frames,
// 2 when the script or the app package cannot be used.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/gameshell/ErrorWatch.h"
#include "tools/gameshell/SnapshotRecorder.h"

struct HarnessOptions {
    std::string script;              // the Lua file
    std::string app;                 // an app package folder; empty: the built-in configuration
    std::vector<std::string> paths;  // more script folders, read after the script's own
    double fixedDt = 1.0 / 30;       // frame time in seconds
    uint64_t frames = 0;             // fail when the script still runs after this many frames (0: no limit)
    bool strict = false;             // the first error-level log line fails the run (StrictMode.h)
    bool strictEndsRun = true;       // false: a strict run is judged at its end only (the specs all run)
    AllowedErrors allowed;           // the errors a strict run expects
    std::string junit;               // a JUnit report of the run (JUnitReport.h)
    std::string log;                 // the --log file, named in the report
    std::string dialog = "end";      // how dialog windows are answered (LaunchOptions.h)
    SnapshotOptions snapshot;        // pictures of the screen (SnapshotRecorder.h)
    std::string logTag = "gameshell exec";  // what the harness's own log lines start with
    std::string work = "the script still runs";  // said when --frames is reached
};

int RunScriptHarness(const HarnessOptions& options);

class LuaManager;
namespace lua {
class State;
}

// What a command runs in the started framework: `load` puts the work into the Lua manager before
// the network opens; `poll`, before each frame, gives the exit status once the work is over.
struct HarnessTask {
    std::function<void(LuaManager&)> load;
    std::function<std::optional<int>(lua::State&)> poll;
};

// Starts the framework as RunScriptHarness does, with `home` as the first script folder (and the
// built-in configuration's), runs `task` to its end and stops the framework. `options.script` is
// not read.
int RunInFramework(const HarnessOptions& options, const std::string& home, const HarnessTask& task);
