// `gameshell test`: busted specs inside the started framework (SpecRunner.h). The shell's own
// options are these; every other argument goes to busted, in order.
#include <memory>

#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/SpecRunner.h"
#include "tools/gameshell/cli/OptionChecks.h"
#include "tools/gameshell/cli/SharedOptions.h"
#include "tools/gameshell/cli/SnapshotOptions.h"
#include "tools/gameshell/cli/SubCommand.h"

namespace {

struct TestArgs {
    SharedOptions shared;
    SpecOptions specs;
};

void AddTestOptions(CLI::App& cmd, TestArgs& test) {
    HarnessOptions& harness = test.specs.harness;
    cmd.add_option("--app", harness.app, "Use this app package's configuration, shipped content and scripts")
        ->check(CLI::ExistingDirectory);
    cmd.add_option("--path", harness.paths, "Another folder of scripts, read after the current folder (repeatable)")
        ->check(CLI::ExistingDirectory);
    cmd.add_option("--fixed-dt", harness.fixedDt, "Frame time in seconds (default 1/30)")->check(FrameTime(false));
    cmd.add_option("--frames", harness.frames, "Fail if the specs still run after this many frames (0: no limit)")
        ->check(Count("frames"));
    AddSharedOptions(cmd, test.shared,
                     {.strict = "Fail (exit status 1) when an error-level log line was logged, after every spec ran (busted's "
                                "report stays whole)"});
    AddSnapshotOptions(cmd, harness.snapshot);
    cmd.allow_extras();
}

int Test(CLI::App& cmd, TestArgs& args) {
    if (!PrepareSnapshots(args.specs.harness.snapshot) || !ApplySharedOptions(args.shared)) return exitcode::kUsage;
    args.specs.bustedArgs = cmd.remaining();
    args.specs.harness.strict = args.shared.strict;
    args.specs.harness.strictEndsRun = false;
    args.specs.harness.allowed = args.shared.allowed;
    args.specs.harness.log = args.shared.log;
    return RunSpecs(args.specs);
}

}  // namespace

SubCommand AddTestCommand(CLI::App& cli) {
    auto args = std::make_shared<TestArgs>();
    CLI::App* cmd = cli.add_subcommand("test", "Run busted specs inside the started framework (gameshell test SPEC... [busted options])");
    AddTestOptions(*cmd, *args);
    cmd->footer(
        "Every other argument goes to busted: spec files and folders (default: spec/), -o junit -Xoutput FILE, -o TAP, -o json, "
        "--tags, --filter, ... (busted --help). A test may wait across frames: WaitForSeconds, Yield, WaitUntil. Exit status: "
        "0 every test passed; 1 a test failed (or a script error outside the tests); 2 bad arguments or no such spec; 3 the "
        "specs still ran at --frames; 128 + signal when interrupted. docs/testing.md");
    return {cmd, [args, cmd] { return Test(*cmd, *args); }};
}
