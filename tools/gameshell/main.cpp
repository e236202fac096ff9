// gameshell: runs an app package (`run`) or one Lua file inside the started framework (`exec`).
#include <CLI/CLI.hpp>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <regex>
#include <unistd.h>

#include "orvel/Time.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioSetup.h"
#include "picture/Snapshot.h"
#include "shell/config/LaunchOptions.h"
#include "shell/boot/ShellInstall.h"
#include "shell/platform/BugReportAgent.h"
#include "tools/gameshell/AppPackage.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/GuiTaps.h"
#include "tools/gameshell/LogFormatOption.h"
#include "tools/gameshell/StrictMode.h"
#include "tools/gameshell/TerminalConsole.h"
#include "tools/gameshell/ScriptHarness.h"
#include "tools/gameshell/ScriptedTouches.h"
#include "tools/gameshell/SnapshotRecorder.h"
#include "tools/gameshell/Signals.h"
#include "tools/gameshell/Swarm.h"
#include "tools/gameshell/SwarmSoakOptions.h"

namespace {

constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 1.0;

// A number of seconds: finite and not negative (positive when `positive`).
CLI::Validator Seconds(bool positive) {
    return CLI::Validator(
        [positive](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            bool ok = !text.empty() && end && *end == '\0' && std::isfinite(value) && (positive ? value > 0 : value >= 0);
            return ok ? std::string() : "takes a number of seconds" + std::string(positive ? " above 0" : "") + ", such as 0.033 (not \"" + text + "\")";
        },
        "SEC");
}

// A fixed frame time: 1 ms to 1 s, or 0 where the command takes 0 as "follow the real clock". A step
// far below a millisecond would make a run of seconds take billions of frames.
CLI::Validator FrameTime(bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            bool number = !text.empty() && end && *end == '\0' && std::isfinite(value);
            bool ok = number && ((zeroAllowed && value == 0) || (value >= kMinFrameTime && value <= kMaxFrameTime));
            return ok ? std::string() : "takes a number of seconds from 0.001 to 1, such as 0.033 (not \"" + text + "\")";
        },
        "SEC");
}

// The first word names a command, or is an option (help); anything else is a mistyped command.
bool UnknownCommand(int argc, char** argv, const CLI::App& cli) {
    if (argc < 2 || argv[1][0] == '-') return false;
    for (const CLI::App* command : cli.get_subcommands({}))
        if (command->get_name() == argv[1]) return false;
    return true;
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
    std::vector<std::string> touches;
    std::string touchFile;
    std::string guiDump;
    std::vector<std::string> guiTaps;
    bool strict = false;
    SnapshotOptions snapshot;
};

// --snapshot DIR and --snapshot-every SEC, the same on run and exec.
void AddSnapshotOptions(CLI::App& command, SnapshotOptions& snapshot, CLI::Validator seconds) {
    command.add_option("--snapshot", snapshot.dir,
                       "Write pictures of the screen to this folder: snapshot-0001.png, ... one more at an error and at quit");
    command.add_option("--snapshot-every", snapshot.every, "Seconds of app time between pictures (default 1)")
        ->check(seconds);
}

int Run(const RunArgs& args) {
    if (!args.log.empty() && !orvel::Log::SetFile(args.log)) {
        std::fprintf(stderr, "gameshell: cannot open the log file %s\n", args.log.c_str());
        return exitcode::kUsage;
    }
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
    for (auto& entry : args.touches)
        if (!ParseTouchEntry(entry, touches, error)) {
            orvel::Log::Error("gameshell: --touch: " + error);
            return exitcode::kUsage;
        }
    if (!args.touchFile.empty() && !ReadTouchFile(args.touchFile, touches, error)) {
        orvel::Log::Error("gameshell: --touch-file: " + error);
        return exitcode::kUsage;
    }
    try {
        orvel::Engine engine(options);
        std::optional<StrictMode> strict;
        if (args.strict) strict.emplace(engine);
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
    runCmd->add_option("--fixed-dt", run.runner.fixedDt,
                       "Fixed frame time in seconds: exact steps, kept to the real clock only while outside work is in flight")
        ->check(FrameTime(true));
    runCmd->add_option("--frames", run.frames, "Quit after this many frames (0: no limit)");
    runCmd->add_option("--seconds", run.seconds, "Quit after this many seconds of app time (0: no limit)")->check(Seconds(false));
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
    runCmd->add_option("--gui-dump", run.guiDump, "Write every frame's immediate-mode GUI widgets to this file, one line each");
    runCmd->add_option("--gui-tap", run.guiTaps, "Tap the immediate-mode GUI at FRAME:X,Y (screen pixels from the top left; repeatable)")
        ->check(CLI::Validator([](std::string& text) { return CheckGuiTap(text); }, "FRAME:X,Y"));
    runCmd->add_option("--audio-out", run.audioOut, "Write what plays to this WAV file (16-bit stereo, 44100 Hz)");
    runCmd->add_option("--mic", run.mic, "What the microphone hears: tone (440 Hz), tone:HZ, a WAV file, or none (no microphone)")
        ->default_str("tone");
    runCmd->add_option("--touch", run.touches,
                       "Scripted touches \"ID:X,Y[;ID:X,Y...]@FRAME\": the fingers down at that frame (stage pixels, "
                       "y down); an unlisted finger lifts, \"@FRAME\" lifts all (repeatable; docs/runner.md)");
    runCmd->add_option("--touch-file", run.touchFile, "Scripted touches from a file, one --touch entry per line ('#' comments)")
        ->check(CLI::ExistingFile);
    runCmd->add_flag("--strict", run.strict, "End the run with exit status 1 at the end of the frame of the first error-level log line");
    std::string logFormat = "text";
    AddLogFormatOption(*runCmd, logFormat);
    AddSnapshotOptions(*runCmd, run.snapshot, Seconds(true));

    HarnessOptions exec;
    std::string execLog;
    auto* execCmd = cli.add_subcommand("exec", "Run one Lua file inside the started framework (a script harness)");
    execCmd->add_option("script", exec.script, "The Lua file")->required()->check(CLI::ExistingFile);
    execCmd->add_option("--app", exec.app, "Use this app package's configuration, shipped content and scripts")
        ->check(CLI::ExistingDirectory);
    execCmd->add_option("--path", exec.paths, "Another folder of scripts, read after the script's own (repeatable)")
        ->check(CLI::ExistingDirectory);
    execCmd->add_option("--fixed-dt", exec.fixedDt, "Frame time in seconds (default 1/30)")->check(FrameTime(false));
    execCmd->add_option("--frames", exec.frames, "Fail if the script still runs after this many frames (0: no limit)");
    execCmd->add_option("--log", execLog, "Also write every log line to this file");
    execCmd->add_flag("--strict", exec.strict, "Fail (exit status 1) at the end of the frame of the first error-level log line");
    AddLogFormatOption(*execCmd, logFormat);
    AddSnapshotOptions(*execCmd, exec.snapshot, Seconds(true));
    SwarmOptions swarm;
    std::string swarmLog;
    auto* swarmCmd = cli.add_subcommand("swarm", "Run many clients of an app package in one process (soak tests of a game server)");
    swarmCmd->add_option("--app", swarm.app, "App package folder")->required()->check(CLI::ExistingDirectory);
    swarmCmd->add_option("--clients", swarm.clients, "How many clients")->required()->check(CLI::Range(1, 100000));
    swarmCmd->add_option("--threads", swarm.threads, "Threads that step the clients (default: the core count)")->check(CLI::Range(1, 1024));
    swarmCmd->add_option("--data", swarm.data, "Folder of the clients' data folders client-1, client-2, ... (default: ./swarm-data)");
    swarmCmd->add_option("--ramp", swarm.ramp, "Clients started per second (0: all at once)")->check(CLI::NonNegativeNumber)->capture_default_str();
    swarmCmd->add_option("--seconds", swarm.seconds, "Each client quits after this many seconds of app time (0: when it quits itself)")
        ->check(Seconds(false));
    swarmCmd->add_option("--fixed-dt", swarm.fixedDt, "Fixed frame time in seconds, also the clients' frame rate")->check(FrameTime(true));
    swarmCmd->add_option("--network", swarm.network, "Device network: wifi, carrier or none")
        ->check(CLI::IsMember({"wifi", "carrier", "none"}))->capture_default_str();
    swarmCmd->add_option("--platform", swarm.platform, "Platform the apps believe they run on")
        ->check(CLI::IsMember({"android", "ios", "linux"}))->capture_default_str();
    swarmCmd->add_option("--mic", swarm.mic, "What each client's microphone hears: tone, tone:HZ, a WAV file, or none")->capture_default_str();
    swarmCmd->add_option("--metrics", swarm.metricsPort, "Serve the figures in the Prometheus text format on 127.0.0.1:PORT/metrics (0: any free port)")
        ->check(CLI::Range(0, 65535));
    swarmCmd->add_option("--metrics-port-file", swarm.portFile, "Write the metrics port here once it listens");
    swarmCmd->add_flag("--strict", swarm.strict, "A client's first error-level log line ends that client as failed (the others go on)");
    swarmCmd->add_option("--log", swarmLog, "Also write the swarm's own lines to this file (each client logs to DIR/client-N/gameshell.log)");
    AddLogFormatOption(*swarmCmd, logFormat);
    AddSoakOptions(*swarmCmd, swarm);
    swarmCmd->footer(std::string("On a terminal a live table (started, updating, in game, connected, done, failed, frames per second, "
                                 "frame time p50/p99, memory, and the latencies' p50/p95/p99), else a summary line per second. ") +
                     kSwarmExitStatus);

    const std::string exitStatus =
        "Exit status of run and exec: 0 the app quit by itself (or the script finished); 3 a frame or time limit was reached; "
        "4 the app quit from an error dialog (network error, update failed, not enough storage); 1 a fatal error, "
        "an uncaught script error under exec, or the first error under --strict; 2 bad arguments or a broken app package; "
        "128 + signal when interrupted. docs/runner.md";
    for (CLI::App* command : {&cli, runCmd, execCmd}) command->footer(exitStatus);
    cli.footer(exitStatus + "\ngameshell swarm --help for the swarm of clients.");

    const char* usage = "(gameshell --help, gameshell run --help, gameshell exec --help, gameshell swarm --help)";
    if (UnknownCommand(argc, argv, cli)) {
        std::fprintf(stderr, "gameshell: no command \"%s\"; the commands are run, exec and swarm\n%s\n", argv[1], usage);
        return exitcode::kUsage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // One short line: what is wrong, and where the usage is.
        std::fprintf(stderr, "gameshell: %s\n%s\n", e.what(), usage);
        return exitcode::kUsage;
    }

    UseLogFormat(logFormat);
    std::string snapshotError;
    for (const SnapshotOptions* snapshot : {&run.snapshot, &exec.snapshot})
        if (!snapshot->dir.empty() && !SnapshotRecorder::Prepare(*snapshot, snapshotError)) {
            std::fprintf(stderr, "gameshell: %s\n", snapshotError.c_str());
            return exitcode::kUsage;
        }
    if (runCmd->parsed()) return Run(run);
    if (swarmCmd->parsed()) {
        if (!swarmLog.empty() && !orvel::Log::SetFile(swarmLog)) {
            std::fprintf(stderr, "gameshell: cannot open the log file %s\n", swarmLog.c_str());
            return exitcode::kUsage;
        }
        if (swarm.data.empty()) swarm.data = "swarm-data";
        swarm.table = isatty(1);
        return RunSwarm(swarm);
    }
    if (!execLog.empty() && !orvel::Log::SetFile(execLog)) {
        std::fprintf(stderr, "gameshell: cannot open the log file %s\n", execLog.c_str());
        return exitcode::kUsage;
    }
    return RunScriptHarness(exec);
}
