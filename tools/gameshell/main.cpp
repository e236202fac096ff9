// gameshell: runs an app package (`run`) or one Lua file on a fresh headless engine (`exec`).
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <regex>
#include <unistd.h>

#include "orvel/Time.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioSetup.h"
#include "shell/config/LaunchOptions.h"
#include "shell/boot/ShellInstall.h"
#include "tools/gameshell/AppPackage.h"
#include "tools/gameshell/TerminalConsole.h"
#if __has_include("shell/boot/ScriptHarness.h")
#include "shell/boot/ScriptHarness.h"
#define GAMESHELL_HAS_HARNESS 1
#endif

namespace {

std::atomic<int> g_signal{0};

void OnSignal(int sig) { g_signal = sig; }

// Ctrl-C and kill end the app at the next frame, through its normal quit path.
void WatchSignals(orvel::Engine& engine) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    engine.AddFrameHook(orvel::FramePhase::BeforeUpdate, [&engine] {
        if (int sig = g_signal.exchange(0)) {
            orvel::Log::Warning(std::string("gameshell: ") + (sig == SIGINT ? "interrupted" : "terminated") + ", quitting");
            engine.RequestQuit(128 + sig);
        }
    });
}

struct RunArgs {
    RunnerOptions runner;
    uint64_t frames = 0;
    double seconds = 0;
    std::string dialog;
    std::string clock;
    std::string log;
    std::string audioOut;
    std::string mic;
};

int Run(const RunArgs& args) {
    if (!args.log.empty() && !orvel::Log::SetFile(args.log)) {
        std::fprintf(stderr, "gameshell: cannot open the log file %s\n", args.log.c_str());
        return 2;
    }
    orvel::EngineOptions options;
    std::string error;
    if (!LoadAppPackage(args.runner, options, error)) {
        orvel::Log::Error("gameshell: " + error);
        return 2;
    }
    if (options.buildScenes.empty()) {
        orvel::Log::Error("gameshell: app.json of " + args.runner.app + " lists no scenes; add \"scenes\": [\"first\", ...]");
        return 2;
    }
    try {
        orvel::Engine engine(options);
        auto& launch = LaunchOptions::Get();
        launch.dialog = args.dialog;
        launch.clock = args.clock;
        InstallShell(engine);
        if (!orvel::ConfigureAudio(engine, args.audioOut, args.mic, error)) {
            orvel::Log::Error("gameshell: " + error);
            return 2;
        }
        InstallTerminalConsole(engine);
        WatchSignals(engine);
        orvel::Log::Info("gameshell: running " + options.app.productName + " " + options.app.version + " from " +
                         options.appPackagePath + ", data in " + options.app.persistentDataPath);
        if (!engine.LoadFirstScene()) return 2;
        int code = engine.Run(args.frames, args.seconds);
        orvel::Log::Info("gameshell: quit after " + std::to_string(orvel::Time::frameCount()) + " frames with exit code " +
                         std::to_string(code));
        return code;
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("gameshell: ") + e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"GameShell: the headless client shell. Runs an app package or one Lua script."};
    cli.require_subcommand(1);

    RunArgs run;
    run.dialog = isatty(0) ? "ask" : "ok";
    auto* runCmd = cli.add_subcommand("run", "Run an app package from its first scene until it quits or a limit is reached");
    runCmd->add_option("--app", run.runner.app, "App package folder (app.json, resources/, scenes/, content/)")->required();
    runCmd->add_option("--data", run.runner.data, "Persistent data folder (default: ~/.local/share/gameshell/<product>)");
    runCmd->add_option("--platform", run.runner.platform, "Platform the app believes it runs on")
        ->check(CLI::IsMember({"android", "ios", "linux"}))->capture_default_str();
    runCmd->add_option("--network", run.runner.network, "Device network: wifi, carrier (mobile data) or none")
        ->check(CLI::IsMember({"wifi", "carrier", "none"}))->capture_default_str();
    runCmd->add_option("--fixed-dt", run.runner.fixedDt, "Fixed frame time in seconds: frames advance without sleeping")
        ->check(CLI::NonNegativeNumber);
    runCmd->add_option("--frames", run.frames, "Quit after this many frames (0: no limit)");
    runCmd->add_option("--seconds", run.seconds, "Quit after this many seconds of app time (0: no limit)")->check(CLI::NonNegativeNumber);
    runCmd->add_option("--dialog", run.dialog,
                       "How dialog windows are answered: ask (on the terminal), ok or cancel (at once). "
                       "Default: ask on a terminal, ok otherwise")
        ->check(CLI::IsMember({"ok", "cancel", "ask"}));
    runCmd->add_option("--clock", run.clock, "Device clock as \"YYYY-MM-DD HH:MM:SS\" (default: the real clock)")
        ->check([](const std::string& s) {
            static const std::regex form(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
            return std::regex_match(s, form) ? std::string() : std::string("--clock takes \"YYYY-MM-DD HH:MM:SS\"");
        });
    runCmd->add_option("--log", run.log, "Also write every log line to this file");
    runCmd->add_option("--audio-out", run.audioOut, "Write what plays to this WAV file (16-bit stereo, 44100 Hz)");
    runCmd->add_option("--mic", run.mic, "What the microphone hears: tone (440 Hz), tone:HZ, a WAV file, or none (no microphone)")
        ->default_str("tone");

#ifdef GAMESHELL_HAS_HARNESS
    HarnessOptions exec;
#else
    struct {
        std::string script;
        double fixedDt = 1.0 / 30;
        uint64_t frames = 0;
    } exec;
#endif
    std::string execLog;
    auto* execCmd = cli.add_subcommand("exec", "Run one Lua file on a fresh headless engine with every exported class (a script harness)");
    execCmd->add_option("script", exec.script, "The Lua file")->required()->check(CLI::ExistingFile);
    execCmd->add_option("--fixed-dt", exec.fixedDt, "Frame time in seconds (default 1/30)")->check(CLI::PositiveNumber);
    execCmd->add_option("--frames", exec.frames, "Fail if the script still runs after this many frames (0: no limit)");
    execCmd->add_option("--log", execLog, "Also write every log line to this file");

    CLI11_PARSE(cli, argc, argv);

    if (runCmd->parsed()) return Run(run);
    if (!execLog.empty() && !orvel::Log::SetFile(execLog)) {
        std::fprintf(stderr, "gameshell: cannot open the log file %s\n", execLog.c_str());
        return 2;
    }
#ifdef GAMESHELL_HAS_HARNESS
    return RunScriptHarness(exec);
#else
    orvel::Log::Error("gameshell exec: this build has no script host");
    return 2;
#endif
}
