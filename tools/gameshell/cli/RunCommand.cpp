// `gameshell run`: an app package from its first scene until it quits or a limit is reached.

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
#include "tools/gameshell/ErrorWatch.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/GuiTaps.h"
#include "tools/gameshell/ScriptedTouches.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/SnapshotRecorder.h"
#include "tools/gameshell/StrictMode.h"
#include "tools/gameshell/TerminalConsole.h"
#include "tools/gameshell/JUnitReport.h"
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
    cmd.add_option("--frames", run.frames, "Quit after this many frames (0: no limit)")->check(Count("frames"));
    cmd.add_option("--seconds", run.seconds, "Quit after this many seconds of app time (0: no limit)")->check(Seconds(false));
    AddDialogOption(cmd, run.dialog);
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
                     {.strict = "End the run with exit status 1 at the end of the frame of the first error-level log line",
                      .junit = "Write a JUnit report of the run to this file: its outcome, first error and the picture at it"});
    AddSnapshotOptions(cmd, run.snapshot);
}

// The touches of --touch and --touch-file, in that order; false with `error` when one does not read.
bool ReadTouches(const RunArgs& args, TouchScript& touches, std::string& error) {
    for (auto& entry : args.touches)
        if (!ParseTouchEntry(entry, touches, error)) {
            error = "--touch: " + error;
            return false;
        }
    if (!args.touchFile.empty() && !ReadTouchFile(args.touchFile, touches, error)) {
        error = "--touch-file: " + error;
        return false;
    }
    return true;
}

// Why a run ended, for its last lines and its report.
std::string StatusText(const orvel::Engine& engine, const RunArgs& args, int code, uint64_t frames) {
    if (code == exitcode::kLimit) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", args.seconds);
        bool byFrames = args.frames > 0 && frames >= args.frames;
        return (byFrames ? "--frames " + std::to_string(args.frames) : std::string("--seconds ") + seconds) + " reached after " +
               std::to_string(frames) + " frames";
    }
    switch (engine.quitCause()) {
        case orvel::QuitCause::App: return "the app quit by itself";
        case orvel::QuitCause::ErrorDialog: return "the app quit from an error dialog";
        case orvel::QuitCause::BrokenPackage: return "the app package is broken";
        case orvel::QuitCause::Fatal: return code >= exitcode::kSignalBase ? "interrupted" : "a fatal error";
        case orvel::QuitCause::Limit: break;
    }
    return "a limit was reached";
}

// A strict run's status: 1 once an error no pattern allows was logged, naming it.
int Judged(int code, const ErrorWatch& errors, RunOutcome& outcome) {
    int judged = StrictMode::Judge(code, errors);
    if (judged != code) outcome.statusText = "--strict: " + *errors.firstError();
    return judged;
}

// A run that cannot start: said once, and kept for the report.
int Refuse(RunOutcome& outcome, const std::string& text) {
    orvel::Log::Error("gameshell: " + text);
    outcome.statusText = text;
    outcome.firstError = text;
    return exitcode::kUsage;
}

// The app from its first scene to its quit; `outcome` says how it ended.
int RunApp(RunArgs& args, const orvel::EngineOptions& options, TouchScript touches, RunOutcome& outcome) {
    const SharedOptions& shared = args.shared;
    std::string error;
    int code = exitcode::kFailure;
    // The watch outlives the engine: an error of its teardown counts too.
    std::shared_ptr<ErrorWatch> errors;
    if (shared.strict || !shared.junit.empty()) errors = std::make_shared<ErrorWatch>(shared.allowed);
    try {
        orvel::Engine engine(options);
        std::optional<StrictMode> strict;
        if (shared.strict) strict.emplace(engine, errors);
        auto& launch = LaunchOptions::Get();
        launch.dialog = args.dialog;
        launch.clock = args.clock;
        InstallShell(engine);
        picture::InstallScenePainter();  // cameras with a target texture show the world in it
        if (!orvel::ConfigureAudio(engine, args.audioOut, args.mic, error)) return Refuse(outcome, error);
        if (!InstallGuiTaps(engine, args.guiTaps, args.guiDump)) return Refuse(outcome, "cannot open the GUI dump file " + args.guiDump);
        InstallTerminalConsole(engine);
        InstallScriptedTouches(engine, std::move(touches));
        WatchSignals(engine);
        std::optional<SnapshotRecorder> snapshots;
        if (!args.snapshot.dir.empty()) snapshots.emplace(engine, args.snapshot);
        orvel::Log::Info("gameshell: running " + options.app.productName + " " + options.app.version + " from " +
                         options.appPackagePath + ", data in " + options.app.persistentDataPath);
        if (!engine.LoadFirstScene()) {
            outcome.statusText = "the first scene does not load";
            if (errors) outcome.firstError = errors->firstError();
            return exitcode::kUsage;
        }
        engine.Run(args.frames, args.seconds);
        code = exitcode::OfApp(engine);
        uint64_t frames = orvel::Time::frameCount();
        outcome.statusText = StatusText(engine, args, code, frames);
        outcome.seconds = orvel::Time::time();
        if (code == exitcode::kLimit) orvel::Log::Info("gameshell: " + outcome.statusText);
        if (shared.strict) code = Judged(code, *errors, outcome);
        if (snapshots) outcome.errorPicture = snapshots->firstErrorPicture();
        orvel::Log::Info("gameshell: quit after " + std::to_string(frames) + " frames with exit code " + std::to_string(code));
        // A run that died names the crash report it left (fatal signals name theirs as they happen);
        // a warning, so that the line is no report of its own.
        if (std::string report = BugReportAgent::LastReportPath(); code != 0 && !report.empty())
            orvel::Log::Warning("gameshell: the run failed; crash report: " + report);
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("gameshell: ") + e.what());
        code = exitcode::kFailure;
        outcome.statusText = e.what();
    }
    if (shared.strict) {
        int before = code;
        code = Judged(code, *errors, outcome);
        if (code != before) orvel::Log::Info("gameshell: --strict: exit code 1 for an error after the last frame");
        errors->LogAllowedSummary("gameshell: --strict");
    }
    if (errors) outcome.firstError = errors->firstError();
    return code;
}

int Run(RunArgs& args) {
    if (!PrepareSnapshots(args.snapshot) || !ApplySharedOptions(args.shared)) return exitcode::kUsage;
    orvel::EngineOptions options;
    RunOutcome outcome;
    outcome.log = args.shared.log;
    std::string error;
    TouchScript touches;
    int code = exitcode::kUsage;
    if (!LoadAppPackage(args.runner, options, error))
        code = Refuse(outcome, error);
    else if (options.buildScenes.empty())
        code = Refuse(outcome, "app.json of " + args.runner.app + " lists no scenes; add \"scenes\": [\"first\", ...]");
    else if (!ReadTouches(args, touches, error))
        code = Refuse(outcome, error);
    else
        code = RunApp(args, options, std::move(touches), outcome);
    outcome.status = code;
    if (!args.shared.junit.empty()) {
        std::string name = options.app.productName.empty() ? args.runner.app : options.app.productName;
        if (!WriteJUnit(args.shared.junit, "gameshell run", {RunCase(name, "gameshell.run", outcome)}, error))
            orvel::Log::Warning("gameshell: " + error);
    }
    return code;
}

}  // namespace

SubCommand AddRunCommand(CLI::App& cli) {
    auto args = std::make_shared<RunArgs>();
    CLI::App* cmd = cli.add_subcommand("run", "Run an app package from its first scene until it quits or a limit is reached");
    AddRunOptions(*cmd, *args);
    return {cmd, [args] { return Run(*args); }};
}
