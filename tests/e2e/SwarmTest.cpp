// `gameshell swarm` end to end: many demo clients in one process against the dev servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "DemoFixture.h"

namespace fs = std::filesystem;

namespace {

// Both macros with the program's and the sources' folders come from the build. As a std::string
// this one can be joined to "/gameshell" with a plain +.
const std::string kBin = GAMESHELL_BINARY_DIR;

std::string Slurp(const std::string& path) { return ReadFile(path); }

// What one swarm run leaves behind. exitCode stays -1 until the command has returned, and data
// must hold the folder given to --data before ClientLog can find anything. Clients are numbered
// from 1, so ClientLog(2) reads data/client-2/gameshell.log.
struct SwarmRun {
    int exitCode = -1;
    std::string output;  // the swarm's own lines
    std::string data;
    std::string ClientLog(int index) const { return Slurp(data + "/client-" + std::to_string(index) + "/gameshell.log"); }
};

// Runs the swarm to its end and collects status, output and data folder. The data folder and the
// output file have fixed names under world.root, so a second run in the same world needs names of
// its own, as the interrupted run below has.
SwarmRun RunSwarm(DemoWorld& world, int clients, const std::vector<std::string>& extra = {}) {
    SwarmRun run;
    run.data = world.root + "/swarm";
    std::vector<std::string> args = {kBin + "/gameshell", "swarm", "--app", world.root + "/app", "--clients", std::to_string(clients),
                                     "--threads", "4", "--ramp", "100", "--data", run.data, "--seconds", "60",
                                     "--platform", "android"};
    // The caller's options follow the defaults on the command line.
    args.insert(args.end(), extra.begin(), extra.end());
    std::string out = world.root + "/swarm.out";
    run.exitCode = RunCommand(args, out);
    run.output = Slurp(out);
    return run;
}

bool Has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

TEST(Swarm, FiftyDemoClientsReachTheGameLogInWithTheirOwnAccountsAndQuitCleanly) {
    DemoWorld world("swarm");
    SwarmRun run = RunSwarm(world, 50);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "50 clients, 50 ended cleanly, 0 failed")) << run.output;
    EXPECT_TRUE(Has(run.output, "swarm: ")) << "a summary line per second off a terminal\n" << run.output;
    for (int i = 1; i <= 50; ++i) {
        std::string log = run.ClientLog(i);
        SCOPED_TRACE("client " + std::to_string(i) + ":\n" + log);
        EXPECT_TRUE(Has(log, "Game.OnInitOK"));
        // The newline ends the match: without it "demo-bot-1" would also be found in a log that
        // says "demo-bot-10".
        EXPECT_TRUE(Has(log, "name demo-bot-" + std::to_string(i) + "\n"));
        EXPECT_TRUE(Has(log, "session over: logged in true"));
        EXPECT_TRUE(Has(log, "swarm client " + std::to_string(i) + " quit after"));
        EXPECT_TRUE(Has(log, "with exit code 0"));
        // Each client's lines are its own.
        EXPECT_FALSE(Has(log, "swarm client " + std::to_string(i % 50 + 1) + " of"));
    }
}

TEST(Swarm, AClientWhoseScriptFailsEndsAloneAndTheOthersGoOn) {
    DemoWorld world("swarm-fail");
    std::string game = world.src + "/lua/Logic/Game.lua";
    std::string text = Slurp(game);
    const std::string head = "function Game.OnInitOK()\n";
    // The new line lands directly under the function head, so client 2 quits with 7 before the
    // rest of OnInitOK runs and the others pass it by. The head has to stand in Game.lua exactly
    // as written here; otherwise find gives npos and replace throws std::out_of_range.
    text.replace(text.find(head), head.size(), head + "    if Swarm.index == 2 then OrvelEngine.Application.Quit(7) return end\n");
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before BuildContent starts.
    std::ofstream(game) << text;
    world.BuildContent();
    // Strict, with the demo's allowances: the orderly close after each logout fails no client.
    std::string report = world.root + "/swarm.xml";
    SwarmRun run = RunSwarm(world, 4,
                            {"--strict", "--allow-error-file", std::string(GAMESHELL_SOURCE_DIR) + "/examples/demo/tests/allowed-errors.txt",
                             "--junit", report});
    // The swarm's own status is 1 for a failed client; the client's 7 shows only in its failure
    // line and its log.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "4 clients, 3 ended cleanly, 1 failed")) << run.output;
    EXPECT_TRUE(Has(run.output, "swarm client 2 failed: exit status 7; log: " + run.data + "/client-2/gameshell.log")) << run.output;
    EXPECT_TRUE(Has(run.ClientLog(2), "with exit code 7"));
    for (int i : {1, 3, 4}) {
        EXPECT_TRUE(Has(run.ClientLog(i), "session over: logged in true")) << "client " << i;
        // Shows that the allowance was really used, so the clean end does not come from a run
        // without errors.
        EXPECT_TRUE(Has(run.ClientLog(i), "--strict: allowed error")) << "client " << i;
    }
    // One test case per client; the failed one with its reason.
    std::string xml = Slurp(report);
    EXPECT_TRUE(Has(xml, "tests=\"4\" failures=\"1\"")) << xml;
    EXPECT_TRUE(Has(xml, "<testcase name=\"client 2\" classname=\"gameshell.swarm\"")) << xml;
    EXPECT_TRUE(Has(xml, "<failure message=\"exit status 7\">")) << xml;
}

// Ends that say what happened: a client that never reached the game did not end cleanly, and an
// interrupted swarm exits 128 + signal with its clients counted as interrupted, not failed.
TEST(Swarm, ClientsWithoutAServerFailAndAnInterruptedSwarmSaysSo) {
    DemoWorld world("swarm-ends");
    {
        SwarmRun run;
        run.data = world.root + "/swarm-int";
        std::string out = world.root + "/swarm-int.out";
        // After 8 seconds, well inside the 60 the swarm is given, timeout sends SIGINT. With
        // --preserve-status it returns the swarm's own status and not its usual 124, so the
        // expected 130 is 128 + 2, SIGINT being signal 2.
        run.exitCode = RunCommand({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "8", kBin + "/gameshell", "swarm", "--app",
                                   world.root + "/app", "--clients", "3", "--data", run.data, "--seconds", "60"},
                                  out);
        run.output = Slurp(out);
        EXPECT_EQ(run.exitCode, 130) << run.output;
        EXPECT_TRUE(Has(run.output, "3 clients, 0 ended cleanly, 0 failed, 3 interrupted")) << run.output;
    }
    // Stopped only now, because the interrupted run above has to have its servers while it lasts.
    world.StopServers();
    SwarmRun run = RunSwarm(world, 3, {"--game-timeout", "4"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "3 clients, 0 ended cleanly, 3 failed")) << run.output;
}

// More clients than descriptors: refused before any client starts, with the numbers.
TEST(Swarm, ClientsThatCannotGetTheirDescriptorsAreRefusedBeforeTheStart) {
    // No demo world is needed, as the swarm is refused early. The process id keeps the folders of
    // test processes running side by side apart.
    fs::path dir = fs::temp_directory_path() / ("gameshell-swarm-fds-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string out = (dir / "swarm.out").string();
    // Soft and hard limit are both 1000, so the swarm cannot help itself by raising the soft one.
    // The texts checked below carry exact figures and must follow any change in how the swarm
    // counts its descriptors.
    int status = RunCommand({"/usr/bin/prlimit", "--nofile=1000:1000", kBin + "/gameshell", "swarm", "--app", "/tmp", "--clients", "200",
                             "--data", (dir / "data").string()},
                            out);
    std::string text = Slurp(out);
    EXPECT_EQ(status, 2) << text;
    EXPECT_TRUE(Has(text, "a swarm of 200 clients needs about 1264 file descriptors")) << text;
    EXPECT_TRUE(Has(text, "may open 1000 (hard limit 1000); run at most 156 clients here")) << text;
    EXPECT_FALSE(fs::exists(dir / "data/client-1")) << "no client starts";
    fs::remove_all(dir);
}

TEST(Swarm, BadArgumentsAndAnUnknownAppAreRefusedWithStatus2) {
    // The vector type is spelled out in each row because a range-for over a braced list needs
    // elements of one type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--clients", "0", "--app", "/tmp"},
                                                 std::vector<std::string>{"--clients", "2", "--app", "/nonexistent-app"},
                                                 std::vector<std::string>{"--clients", "2", "--app", "/tmp", "--ramp", "-1"}}) {
        std::vector<std::string> argv = {kBin + "/gameshell", "swarm"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The label takes the second and fourth argument, for example "2 /nonexistent-app", so
        // each row must have at least four.
        EXPECT_EQ(RunCommand(argv), 2) << args[1] << " " << args[3];
    }
}

}  // namespace
