/*
 * Runs one script file in an engine of its own and turns the outcome into an exit status. The
 * script's top level runs once, then the loop steps the engine for as long as coroutines or frame
 * listeners remain. `status` carries the verdict between the stages: once it is non-zero, the loop
 * and the later checks are skipped. The Lua state is closed before the engine goes, and the data
 * folder is removed last.
 */
#include "shell/boot/ScriptHarness.h"

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <string>

#include "lua/Looper.h"
#include "lua/Scheduler.h"
#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/ShellInstall.h"
#include "shell/script/ScriptExports.h"

namespace {

// Adds no behaviour; it is the component handed to OpenCoroutines as the host.
struct HarnessHost : orvel::Component {};

// True while the script has coroutines waiting or frame listeners registered.
bool StillRunning(lua::State& state) {
    if (state.scheduler() && state.scheduler()->count() > 0) return true;
    auto busy = state.CallFunction("Frame.Busy");
    // No result, or an empty one, counts as not busy. The caller catches what this call throws and
    // ends the run with status 1.
    return busy && !busy->empty() && (*busy)[0].toBool();
}

}  // namespace

int RunScriptHarness(const HarnessOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path script = fs::absolute(options.script, ec);
    if (!fs::is_regular_file(script, ec)) {
        orvel::Log::Error("gameshell exec: no such script file " + options.script);
        return 2;
    }
    // A throw-away data folder: the script's settings never touch a real app's.
    fs::path data = fs::temp_directory_path(ec) / ("gameshell-exec-" + std::to_string(::getpid()));
    // The process id in the folder name keeps harness runs that overlap apart. Creating "cache"
    // creates the data folder above it too.
    fs::create_directories(data / "cache", ec);

    int status = 0;
    {
        orvel::EngineOptions eo;
        eo.fixedDelta = options.fixedDt > 0 ? options.fixedDt : 1.0 / 30;
        eo.app.dataPath = script.parent_path().string();
        eo.app.persistentDataPath = data.string();
        eo.app.temporaryCachePath = (data / "cache").string();
        eo.app.streamingAssetsPath = script.parent_path().string();
        orvel::Engine engine(eo);
        InstallShell(engine);

        auto* go = orvel::GameObject::Create("ScriptHarness");
        orvel::DontDestroyOnLoad(go);
        auto* host = go->AddComponent<HarnessHost>();
        auto state = std::make_unique<lua::State>();
        try {
            state->OpenLibs();
            lua::ExportEngine(state->L());
            ScriptExports::Apply(state->L());
            state->OpenCoroutines(host);
            state->Start();
            go->AddComponent<lua::Looper>()->SetState(state.get());
            // Has to come before DoFile, which is given only the bare file name.
            state->reader().AddSearchPath(script.parent_path().string());
            state->DoFile(script.filename().string());
        } catch (const std::exception& e) {
            orvel::Log::Error(std::string("gameshell exec: ") + e.what());
            status = 1;
        }

        uint64_t frames = 0;
        while (status == 0 && !engine.quitRequested()) {
            if (state->errorCount() > 0) {
                status = 1;
                break;
            }
            bool running = false;
            try {
                running = StillRunning(*state);
            } catch (const std::exception& e) {
                orvel::Log::Error(std::string("gameshell exec: ") + e.what());
                status = 1;
                break;
            }
            if (!running) break;
            // Tested after the running check, so with a limit of 3 a script that finishes in its
            // third step still succeeds; one that is still busy then fails before a fourth.
            if (options.frames > 0 && frames >= options.frames) {
                orvel::Log::Error("gameshell exec: the script still runs after " + std::to_string(frames) +
                                  " frames (--frames)");
                status = 1;
                break;
            }
            engine.Step();
            ++frames;
        }
        // A quit request ends the loop before its own error check, so errors from the last step
        // are looked for again here. They take precedence over the exit code the script asked for.
        if (status == 0 && state->errorCount() > 0) status = 1;
        if (status == 0 && engine.quitRequested()) status = engine.exitCode();
        // The looper holds a plain pointer to the state and lives on an engine object that
        // outlasts it, so it is detached before the state closes.
        if (auto* looper = go->GetComponent<lua::Looper>()) looper->SetState(nullptr);
        state->Close();
    }
    // The engine, whose data paths lie in this folder, was destroyed at the end of the block
    // above. With the error-code overload a failed removal neither throws nor changes the status.
    fs::remove_all(data, ec);
    return status;
}
