// `gameshell run`: an app package from its first scene until it quits or a limit is reached.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/audio/AudioSetup.h"
#include "picture/Snapshot.h"
#include "shell/boot/ShellInstall.h"
#include "shell/config/LaunchOptions.h"
#include "shell/platform/BugReportAgent.h"
#include "tools/gameshell/AppPackage.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/GuiTaps.h"
#include "tools/gameshell/ScriptedTouches.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/SnapshotRecorder.h"
#include "tools/gameshell/StrictMode.h"
#include "tools/gameshell/TerminalConsole.h"
#include "tools/gameshell/cli/OptionChecks.h"
#include "tools/gameshell/cli/SharedOptions.h"
#include "tools/gameshell/cli/SnapshotOptions.h"
#include "tools/gameshell/cli/SubCommand.h"

namespace {

struct RunArgs {
    SharedOptions shared;
    RunnerOptions runner;
    uint64_t frames = 0;
    double seconds = 0;
    std::string dialog;
    std::string clock;
    std::string audioOut;
    std::string mic;
    std::vector<std::string> touches;
    std::string touchFile;
    std::string guiDump;
    std::vector<std::string> guiTaps;
    SnapshotOptions snapshot;
};

void AddRunOptions(CLI::App& cmd, RunArgs& run) {
    cmd.add_option("--app", run.runner.app, "App package folder (app.json, resources/, scenes/, content/)")->required();
    cmd.add_option("--data", run.runner.data, "Persistent data folder (default: ~/.local/share/gameshell/<product>)");
    cmd.add_option("--platform", run.runner.platform, "Platform the app believes it runs on")
        ->check(CLI::IsMember({"android", "ios", "linux"}))->capture_default_str();
    cmd.add_option("--network", run.runner.network, "Device network: wifi, carrier (mobile data) or none")
        ->check(CLI::IsMember({"wifi", "carrier", "none"}))->capture_default_str();
    cmd.add_option("--fixed-dt", run.runner.fixedDt,
                   "Fixed frame time in seconds: exact steps, kept to the real clock only while outside work is in flight")
        ->check(FrameTime(true));
    cmd.add_option("--frames", run.frames, "Quit after this many frames (0: no limit)");
    cmd.add_option("--seconds", run.seconds, "Quit after this many seconds of app time (0: no limit)")->check(Seconds(false));
    cmd.add_option("--dialog", run.dialog,
                   "How dialog windows are answered: ask (on the terminal), ok or cancel (at once). "
                   "Default: ask on a terminal, ok otherwise")
        ->check(CLI::IsMember({"ok", "cancel", "ask"}));
    cmd.add_option("--clock", run.clock, "Device clock as \"YYYY-MM-DD HH:MM:SS\" (default: the real clock)")->check(ClockText());
    cmd.add_option("--gui-dump", run.guiDump, "Write every frame's immediate-mode GUI widgets to this file, one line each");
    cmd.add_option("--gui-tap", run.guiTaps, "Tap the immediate-mode GUI at FRAME:X,Y (screen pixels from the top left; repeatable)")
        ->check(CLI::Validator([](std::string& text) { return CheckGuiTap(text); }, "FRAME:X,Y"));
    cmd.add_option("--audio-out", run.audioOut, "Write what plays to this WAV file (16-bit stereo, 44100 Hz)");
    cmd.add_option("--mic", run.mic, "What the microphone hears: tone (440 Hz), tone:HZ, a WAV file, or none (no microphone)")
        ->default_str("tone");
    cmd.add_option("--touch", run.touches,
                   "Scripted touches \"ID:X,Y[;ID:X,Y...]@FRAME\": the fingers down at that frame, or from that app "
                   "time with @SECONDSs (@2.5s) (stage pixels, y down); an unlisted finger lifts, \"@FRAME\" lifts all "
                   "(repeatable; docs/runner.md)");
    cmd.add_option("--touch-file", run.touchFile, "Scripted touches from a file, one --touch entry per line ('#' comments)")
        ->check(CLI::ExistingFile);
    AddSharedOptions(cmd, run.shared,
                     {.strict = "End the run with exit status 1 at the end of the frame of the first error-level log line"});
    AddSnapshotOptions(cmd, run.snapshot);
}

// The touches of --touch and --touch-file, in that order; false when one does not read.
bool ReadTouches(const RunArgs& args, TouchScript& touches) {
    std::string error;
    for (auto& entry : args.touches)
        if (!ParseTouchEntry(entry, touches, error)) {
            orvel::Log::Error("gameshell: --touch: " + error);
            return false;
        }
    if (!args.touchFile.empty() && !ReadTouchFile(args.touchFile, touches, error)) {
        orvel::Log::Error("gameshell: --touch-file: " + error);
        return false;
    }
    return true;
}

int Run(const RunArgs& args) {
    if (!PrepareSnapshots(args.snapshot) || !ApplySharedOptions(args.shared)) return exitcode::kUsage;
    orvel::EngineOptions options;
    std::string error;
    if (!LoadAppPackage(args.runner, options, error)) {
        orvel::Log::Error("gameshell: " + error);
        return exitcode::kUsage;
    }
    if (options.buildScenes.empty()) {
        orvel::Log::Error("gameshell: app.json of " + args.runner.app + " lists no scenes; add \"scenes\": [\"first\", ...]");
        return exitcode::kUsage;
    }
    TouchScript touches;
    if (!ReadTouches(args, touches)) return exitcode::kUsage;
    try {
        orvel::Engine engine(options);
        std::optional<StrictMode> strict;
        if (args.shared.strict) strict.emplace(engine);
        auto& launch = LaunchOptions::Get();
        launch.dialog = args.dialog;
        launch.clock = args.clock;
        InstallShell(engine);
        picture::InstallScenePainter();  // cameras with a target texture show the world in it
        if (!orvel::ConfigureAudio(engine, args.audioOut, args.mic, error)) {
            orvel::Log::Error("gameshell: " + error);
            return exitcode::kUsage;
        }
        if (!InstallGuiTaps(engine, args.guiTaps, args.guiDump)) {
            orvel::Log::Error("gameshell: cannot open the GUI dump file " + args.guiDump);
            return exitcode::kUsage;
        }
        InstallTerminalConsole(engine);
        InstallScriptedTouches(engine, std::move(touches));
        WatchSignals(engine);
        std::optional<SnapshotRecorder> snapshots;
        if (!args.snapshot.dir.empty()) snapshots.emplace(engine, args.snapshot);
        orvel::Log::Info("gameshell: running " + options.app.productName + " " + options.app.version + " from " +
                         options.appPackagePath + ", data in " + options.app.persistentDataPath);
        if (!engine.LoadFirstScene()) return exitcode::kUsage;
        engine.Run(args.frames, args.seconds);
        int code = exitcode::OfApp(engine);
        orvel::Log::Info("gameshell: quit after " + std::to_string(orvel::Time::frameCount()) + " frames with exit code " +
                         std::to_string(code));
        // A run that died names the crash report it left (fatal signals name theirs as they happen);
        // a warning, so that the line is no report of its own.
        if (std::string report = BugReportAgent::LastReportPath(); code != 0 && !report.empty())
            orvel::Log::Warning("gameshell: the run failed; crash report: " + report);
        return code;
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("gameshell: ") + e.what());
        return exitcode::kFailure;
    }
}

}  // namespace

SubCommand AddRunCommand(CLI::App& cli) {
    auto args = std::make_shared<RunArgs>();
    args->dialog = isatty(0) ? "ask" : "ok";
    CLI::App* cmd = cli.add_subcommand("run", "Run an app package from its first scene until it quits or a limit is reached");
    AddRunOptions(*cmd, *args);
    return {cmd, [args] { return Run(*args); }};
}
