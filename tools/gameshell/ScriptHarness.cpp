#include "tools/gameshell/ScriptHarness.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "lua/Scheduler.h"
#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "picture/Snapshot.h"
#include "shell/config/AppConst.h"
#include "shell/config/LaunchOptions.h"
#include "shell/boot/Main.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/boot/StartUpCommand.h"
#include "shell/net/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/LuaManager.h"
#include "shell/config/Util.h"
#include "tools/gameshell/AppPackage.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/JUnitReport.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/StrictMode.h"

namespace fs = std::filesystem;

namespace {


constexpr const char* kDataPrefix = "gameshell-exec-";

// The data folders of runs whose process is gone: a run that died of a fatal signal cannot remove
// its own. A folder of a live run (its process answers kill 0) stays.
void RemoveLeftDataFolders() {
    std::error_code ec;
    const std::string prefix = kDataPrefix;
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 9) continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        pid_t pid = pid_t(std::stol(name.substr(prefix.size())));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
    }
}

// True while the script has coroutines waiting or frame listeners registered.
bool StillRunning(lua::State& state) {
    if (state.scheduler() && state.scheduler()->count() > 0) return true;
    auto busy = state.CallFunction("Frame.Busy");
    return busy && !busy->empty() && (*busy)[0].toBool();
}

// The engine options of the app package, or of the built-in configuration beside the script.
std::optional<orvel::EngineOptions> Configure(const HarnessOptions& options, const fs::path& home, const fs::path& data) {
    orvel::EngineOptions eo;
    if (!options.app.empty()) {
        RunnerOptions runner;
        runner.app = options.app;
        runner.data = data.string();
        std::string error;
        if (!LoadAppPackage(runner, eo, error)) {
            orvel::Log::Error(options.logTag + ": " + error);
            return std::nullopt;
        }
    } else {
        eo.app.productName = "GameShellExec";
        eo.app.dataPath = home.string();
        eo.app.streamingAssetsPath = home.string();
        eo.app.persistentDataPath = data.string();
        eo.app.temporaryCachePath = (data / "cache").string();
    }
    eo.fixedDelta = options.fixedDt > 0 ? options.fixedDt : 1.0 / 30;
    return eo;
}

// The shipped content in the data folder, as a first start unpacks it: the content is current.
bool CopyShippedContent(const HarnessOptions& options) {
    const std::string& app = options.app;
    std::error_code ec;
    fs::path from = fs::path(app) / "content";
    if (!fs::is_directory(from, ec)) return true;  // an app that ships nothing
    fs::path to = Util::DataPath();
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) orvel::Log::Error(options.logTag + ": cannot copy the shipped content of " + app + ": " + ec.message());
    return !ec;
}

// Where `run` stands once the content is current, without the update flow and without Main.
LuaManager* StartFramework(const HarnessOptions& options, const fs::path& home) {
    if (options.app.empty()) AppConst::Current().LuaBundleMode = false;  // no bundles: scripts from disk
    // The game manager reads the platform configuration in `run`; here nobody else would, and the
    // crash reporter and the scripts want the package's channel and version.
    else AppConst::ReadPlantformConfig();
    orvel::DontDestroyOnLoad(orvel::GameObject::Create("GameManager"));
    StartUpCommand::AddManagers(false);
    AppFacade& facade = AppFacade::Instance();
    if (!options.app.empty()) {
        if (auto* res = facade.GetManager<ResourceManager>(ManagerName::Resource)) res->Initialize();
        // As the scene "main" leaves it in `run`: the built-in packages and widgets (UI.CreateObject("buildin", "Joystick")).
        Main::SetUpUI(1280, 720);
    }
    auto* lua = facade.GetManager<LuaManager>(ManagerName::Lua);
    if (!lua) throw orvel::FatalError("no LuaManager is registered");
    lua->loader()->AddScriptFolder(home.string());
    for (auto& path : options.paths) lua->loader()->AddScriptFolder(fs::absolute(path).string());
    lua->PrepareScripts();
    orvel::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    return lua;
}

// What the game manager does when it goes: the network unloaded, the Lua state closed.
void StopFramework() {
    AppFacade& facade = AppFacade::Instance();
    if (auto* net = facade.GetManager<NetworkManager>(ManagerName::Network)) net->Unload();
    if (auto* lua = facade.GetManager<LuaManager>(ManagerName::Lua)) lua->Close();
}

// Why the run ended, for its report.
std::string StatusText(const orvel::Engine& engine, int status) {
    if (status == exitcode::kOk) return "the script finished";
    if (status == exitcode::kUsage) return "the script or the app package cannot be used";
    if (status == exitcode::kLimit) return "--frames reached";
    if (status >= exitcode::kSignalBase) return "interrupted";
    if (engine.quitRequested() && engine.quitCause() == orvel::QuitCause::App) return "the app quit with exit code " + std::to_string(status);
    if (engine.quitRequested() && engine.quitCause() == orvel::QuitCause::ErrorDialog) return "the app quit from an error dialog";
    return "a script error";
}

int RunTask(orvel::Engine& engine, const HarnessOptions& options, const fs::path& home, const HarnessTask& task) {
    orvel::Ref<LuaManager> lua = StartFramework(options, home);
    task.load(*lua.Get());
    if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) net->OnInit();
    lua->StartLooper();

    uint64_t frames = 0;
    while (!engine.quitRequested()) {
        // A script may close the state (LuaManager:Close()): then nothing of it runs any more.
        lua::State* state = lua ? lua->lua() : nullptr;
        if (!state) break;
        if (std::optional<int> status = task.poll(*state)) return *status;
        if (options.frames > 0 && frames >= options.frames) {
            orvel::Log::Warning(options.logTag + ": " + options.work + " after " + std::to_string(frames) +
                              " frames (--frames)");
            engine.RequestQuit(0, orvel::QuitCause::Limit);
            return exitcode::OfApp(engine);
        }
        engine.RunFrame();
        ++frames;
    }
    if (lua::State* state = lua ? lua->lua() : nullptr; state && state->errorCount() > 0) return exitcode::kFailure;
    return engine.quitRequested() ? exitcode::OfApp(engine) : exitcode::kOk;
}

}  // namespace

int RunInFramework(const HarnessOptions& options, const std::string& homeFolder, const HarnessTask& task) {
    std::error_code ec;
    fs::path home = fs::absolute(homeFolder, ec);
    for (auto& path : options.paths)
        if (!fs::is_directory(path, ec)) {
            orvel::Log::Error(options.logTag + ": --path " + path + " is not a folder");
            return exitcode::kUsage;
        }
    // A throw-away data folder: the script's settings and content never touch a real app's. One
    // that a crashed run left behind (its process is gone) goes first.
    RemoveLeftDataFolders();
    fs::path data = fs::temp_directory_path(ec) / (kDataPrefix + std::to_string(::getpid()));
    fs::remove_all(data, ec);
    fs::create_directories(data / "cache", ec);

    int status = exitcode::kUsage;
    RunOutcome outcome;
    outcome.log = options.log;
    outcome.statusText = "the app package cannot be used";  // until the framework starts
    // The watch outlives the engine: an error of the teardown counts too.
    std::shared_ptr<ErrorWatch> errors;
    if (options.strict || !options.junit.empty()) errors = std::make_shared<ErrorWatch>(options.allowed);
    if (auto eo = Configure(options, home, data)) {
        orvel::Engine engine(*eo);
        std::optional<StrictMode> strict;
        if (options.strict && options.strictEndsRun) strict.emplace(engine, errors);
        LaunchOptions::Get().dialog = options.dialog;
        InstallShell(engine);
        picture::InstallScenePainter();  // cameras with a target texture show the world in it
        WatchSignals(engine);
        std::optional<SnapshotRecorder> snapshots;
        if (!options.snapshot.dir.empty()) snapshots.emplace(engine, options.snapshot);
        if (options.app.empty() || CopyShippedContent(options)) {
            try {
                status = RunTask(engine, options, home, task);
            } catch (const std::exception& e) {
                orvel::Log::Error(options.logTag + ": " + e.what());
                status = exitcode::kFailure;
            }
            if (snapshots) snapshots->WriteQuitPicture();
            try {
                StopFramework();
            } catch (const std::exception& e) {
                orvel::Log::Error(options.logTag + ": " + e.what());
                if (status == exitcode::kOk) status = exitcode::kFailure;
            }
        }
        outcome.statusText = StatusText(engine, status);
        outcome.seconds = orvel::Time::time();
        if (snapshots) outcome.errorPicture = snapshots->firstErrorPicture();
    }
    fs::remove_all(data, ec);
    if (options.strict) {
        int judged = StrictMode::Judge(status, *errors);
        if (judged != status) {
            outcome.statusText = "--strict: " + *errors->firstError();
            orvel::Log::Info(options.logTag + ": --strict: exit code 1 for the first error: " + *errors->firstError());
        }
        status = judged;
        errors->LogAllowedSummary(options.logTag + ": --strict");
    }
    if (!options.junit.empty()) {
        outcome.status = status;
        outcome.firstError = errors->firstError();
        std::string error;
        std::string name = fs::path(options.script).filename().string();
        if (!WriteJUnit(options.junit, options.logTag, {RunCase(name, "gameshell.exec", outcome)}, error))
            orvel::Log::Warning(options.logTag + ": " + error);
    }
    return status;
}

int RunScriptHarness(const HarnessOptions& options) {
    std::error_code ec;
    fs::path script = fs::absolute(options.script, ec);
    if (!fs::is_regular_file(script, ec)) {
        orvel::Log::Error(options.logTag + ": no such script file " + options.script);
        return exitcode::kUsage;
    }
    HarnessTask task;
    task.load = [&](LuaManager& lua) { lua.DoFile(script.filename().string()); };
    task.poll = [](lua::State& state) -> std::optional<int> {
        if (state.errorCount() > 0) return exitcode::kFailure;
        if (!StillRunning(state)) return exitcode::kOk;
        return std::nullopt;
    };
    return RunInFramework(options, script.parent_path().string(), task);
}
