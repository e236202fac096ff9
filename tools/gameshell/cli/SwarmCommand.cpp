// `gameshell swarm`: many clients of an app package in one process (Swarm.h). Its options are
// all here, in AddSwarmOptions.
#include <unistd.h>

#include <memory>

#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/Swarm.h"
#include "tools/gameshell/cli/OptionChecks.h"
#include "tools/gameshell/cli/SharedOptions.h"
#include "tools/gameshell/cli/SoakOptions.h"
#include "tools/gameshell/cli/SubCommand.h"

namespace {

struct SwarmArgs {
    SharedOptions shared;
    SwarmOptions swarm;
};

void AddSwarmOptions(CLI::App& cmd, SwarmArgs& args) {
    SwarmOptions& swarm = args.swarm;
    cmd.add_option("--app", swarm.app, "App package folder")->required()->check(CLI::ExistingDirectory);
    cmd.add_option("--clients", swarm.clients, "How many clients")->required()->check(CLI::Range(1, 100000));
    cmd.add_option("--threads", swarm.threads, "Threads that step the clients (default: the core count)")->check(CLI::Range(1, 1024));
    cmd.add_option("--data", swarm.data, "Folder of the clients' data folders client-1, client-2, ... (default: ./swarm-data)");
    cmd.add_option("--ramp", swarm.ramp, "Clients started per second (0: all at once)")->check(CLI::NonNegativeNumber)->capture_default_str();
    cmd.add_option("--seconds", swarm.seconds, "Each client quits after this many seconds of app time (0: when it quits itself)")
        ->check(Seconds(false));
    cmd.add_option("--game-timeout", swarm.gameTimeout,
                   "A client not in game after this many seconds of app time fails, as one whose update retries for ever (0: never)")
        ->check(CLI::NonNegativeNumber)->capture_default_str();
    cmd.add_option("--fixed-dt", swarm.fixedDt, "Fixed frame time in seconds, also the clients' frame rate")->check(FrameTime(true));
    cmd.add_option("--network", swarm.network, "Device network: wifi, carrier or none")
        ->check(CLI::IsMember({"wifi", "carrier", "none"}))->capture_default_str();
    cmd.add_option("--platform", swarm.platform, "Platform the apps believe they run on")
        ->check(CLI::IsMember({"android", "ios", "linux"}))->capture_default_str();
    cmd.add_option("--mic", swarm.mic, "What each client's microphone hears: tone, tone:HZ, a WAV file, or none")->capture_default_str();
    cmd.add_option("--metrics", swarm.metricsPort, "Serve the figures in the Prometheus text format on 127.0.0.1:PORT/metrics (0: any free port)")
        ->check(CLI::Range(0, 65535));
    cmd.add_option("--metrics-port-file", swarm.portFile, "Write the metrics port here once it listens");
    AddSoakOptions(cmd, swarm);
    AddSharedOptions(cmd, args.shared,
                     {.log = "Also write the swarm's own lines to this file (each client logs to DIR/client-N/gameshell.log)",
                      .strict = "A client's first error-level log line ends that client as failed (the others go on)",
                      .junit = "Write a JUnit report to this file: one test case per client, a failed one with its reason"});
}

int Swarm(SwarmArgs& args) {
    if (!ApplySharedOptions(args.shared)) return exitcode::kUsage;
    SwarmOptions& swarm = args.swarm;
    swarm.strict = args.shared.strict;
    swarm.allowed = args.shared.allowed;
    swarm.junit = args.shared.junit;
    if (swarm.data.empty()) swarm.data = "swarm-data";
    swarm.table = isatty(1);
    return RunSwarm(swarm);
}

}  // namespace

SubCommand AddSwarmCommand(CLI::App& cli) {
    auto args = std::make_shared<SwarmArgs>();
    CLI::App* cmd = cli.add_subcommand("swarm", "Run many clients of an app package in one process (soak tests of a game server)");
    AddSwarmOptions(*cmd, *args);
    cmd->footer(std::string("On a terminal a live table (started, updating, in game, connected, done, failed, frames per second, "
                            "frame time p50/p99, memory, and the latencies' p50/p95/p99), else a summary line per second. ") +
                kSwarmExitStatus);
    return {cmd, [args] { return Swarm(*args); }};
}
