// `gameshell exec`: one Lua file inside the started framework (ScriptHarness.h).
#include <memory>

#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/ScriptHarness.h"
#include "tools/gameshell/cli/OptionChecks.h"
#include "tools/gameshell/cli/SharedOptions.h"
#include "tools/gameshell/cli/SnapshotOptions.h"
#include "tools/gameshell/cli/SubCommand.h"

namespace {

struct ExecArgs {
    SharedOptions shared;
    HarnessOptions harness;
};

void AddExecOptions(CLI::App& cmd, ExecArgs& exec) {
    HarnessOptions& harness = exec.harness;
    cmd.add_option("script", harness.script, "The Lua file")->required()->check(CLI::ExistingFile);
    cmd.add_option("--app", harness.app, "Use this app package's configuration, shipped content and scripts")
        ->check(CLI::ExistingDirectory);
    cmd.add_option("--path", harness.paths, "Another folder of scripts, read after the script's own (repeatable)")
        ->check(CLI::ExistingDirectory);
    cmd.add_option("--fixed-dt", harness.fixedDt, "Frame time in seconds (default 1/30)")->check(FrameTime(false));
    cmd.add_option("--frames", harness.frames, "Fail if the script still runs after this many frames (0: no limit)")
        ->check(Count("frames"));
    AddDialogOption(cmd, harness.dialog);
    AddSharedOptions(cmd, exec.shared,
                     {.strict = "Fail (exit status 1) at the end of the frame of the first error-level log line; an error "
                                "until the end of the teardown fails the run too",
                      .junit = "Write a JUnit report of the run to this file: its outcome, first error and the picture at it"});
    AddSnapshotOptions(cmd, harness.snapshot);
}

int Exec(ExecArgs& args) {
    if (!PrepareSnapshots(args.harness.snapshot) || !ApplySharedOptions(args.shared)) return exitcode::kUsage;
    args.harness.strict = args.shared.strict;
    args.harness.allowed = args.shared.allowed;
    args.harness.junit = args.shared.junit;
    args.harness.log = args.shared.log;
    return RunScriptHarness(args.harness);
}

}  // namespace

SubCommand AddExecCommand(CLI::App& cli) {
    auto args = std::make_shared<ExecArgs>();
    CLI::App* cmd = cli.add_subcommand("exec", "Run one Lua file inside the started framework (a script harness)");
    AddExecOptions(*cmd, *args);
    return {cmd, [args] { return Exec(*args); }};
}
