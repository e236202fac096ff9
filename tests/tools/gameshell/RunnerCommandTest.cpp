// `gameshell` as users and CI run it: argument errors, a broken app package, signals, and the
// minimal example starting cleanly.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>
#include <thread>

#include "tests/support/CommandRun.h"

namespace fs = std::filesystem;

namespace {

// The tests start the built gameshell program as a separate process and judge its exit status, its
// printed text and the log and report files it leaves. The suite packs the minimal example once
// into a temp folder that all its tests share, so a test that needs a broken package copies it
// first and damages the copy. RunTool serves the runs that end by themselves; the signal test
// forks on its own because it must know the process id while the program is running.
const std::string kBin = GAMESHELL_BINARY_DIR;

using Result = test::CommandResult;

Result Gameshell(const std::string& args) { return test::RunTool("gameshell", args); }

// A file that does not exist reads as an empty string. The signal test relies on this while it
// polls for a log that may not have been created yet.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RunnerCommand : public ::testing::Test {
protected:
    // The minimal example, packed once for every case.
    static void SetUpTestSuite() {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(root());
        std::string pack = kBin + "/gameshell-pack";
        std::string example = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
        // The content folder made here is the input of the app step that follows, so the order
        // matters.
        ASSERT_EQ(std::system((pack + " content --src " + example + "/src --out " + (root() / "content").string() + " >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((pack + " app --src " + example + " --content " + (root() / "content").string() + " --out " +
                               app().string() + " >/dev/null").c_str()),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(root()); }
    static fs::path root() {
        // The path is made on the first call and then stays the same for the whole process; the
        // process id keeps test programs that run side by side apart.
        static const fs::path path = fs::temp_directory_path() / ("runner_cli_" + std::to_string(::getpid()));
        return path;
    }
    static fs::path app() { return root() / "APP"; }
    // The 2019 clock rule skips the update: the minimal example has no update server.
    static std::string RunArgs(const fs::path& app, const std::string& name) {
        // The name separates the runs: "clean" gives the data folder root/clean and the log
        // root/clean.log. The clock value is quoted because the shell would split it at its space.
        return "run --app " + app.string() + " --data " + (root() / name).string() + " --log " + (root() / (name + ".log")).string() +
               " --clock \"2019-09-01 00:00:00\"";
    }
};

// The values sit just past what a loose check would catch. 1e-300 is positive but below 0.001,
// 1e308 is finite but above the limit, and 99999999999999999999 does not fit in 64 bits. 2019 is
// no leap year, so its 29 February is no date, while 2020-02-29 exists and the complaint moves on
// to 24:00:00. The exec cases pass app.json as the script because the file just has to exist for
// the option to be what is refused.
TEST_F(RunnerCommand, EveryArgumentErrorExitsTwoWithOneShortMessage) {
    const std::string a = app().string();
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"exec /nonexistent.lua", "/nonexistent.lua"},
        {"run --app " + a + " --fixed-dt abc", "--fixed-dt: takes a number of seconds"},
        {"run --app " + a + " --fixed-dt -0.5", "--fixed-dt"},
        {"run --app " + a + " --fixed-dt 1e-300", "takes a number of seconds from 0.001 to 1"},
        {"run --app " + a + " --fixed-dt 5", "--fixed-dt"},
        {"run --app " + a + " --seconds inf", "--seconds"},
        {"run --app " + a + " --frames many", "--frames"},
        {"run --app " + a + " --platform windows", "--platform"},
        {"run --app " + a + " --clock yesterday", "--clock"},
        {"run", "--app is required"},
        {"run --app /nonexistent", "not a folder"},
        {"exec " + a + "/app.json --path /nonexistent", "--path"},
        {"exec " + a + "/app.json --fixed-dt 0", "--fixed-dt"},
        {"", "subcommand"},
        {"dance", "no command \"dance\"; the commands are run, exec, swarm and test"},
        {"run --app " + a + " --allow-error Connection", "--allow-error requires --strict"},
        {"run --app " + a + " --strict --allow-error '('", "\"(\" is no regular expression"},
        {"exec " + a + "/app.json --strict --allow-error-file /nonexistent", "--allow-error-file"},
        {"run --app " + a + " --junit /nonexistent/report.xml", "--junit: cannot write /nonexistent/report.xml"},
        {"run --app " + a + " --dialog maybe", "--dialog"},
        {"run --app " + a + " --frames -1", "--frames: takes a whole number of frames, 0 or more (not \"-1\")"},
        {"run --app " + a + " --frames 99999999999999999999", "--frames: takes a whole number"},
        {"exec " + a + "/app.json --frames -1", "--frames"},
        {"run --app " + a + " --gui-tap -1:1,2", "--gui-tap: takes FRAME:X,Y"},
        {"run --app " + a + " --gui-tap 5:1,-2", "--gui-tap"},
        {"run --app " + a + " --fixed-dt 0 --fixed-dt 0", "--fixed-dt is given 2 times; give it once"},
        {"run --app " + a + " --seconds 1e308", "--seconds: takes a number of seconds from 0 to 31536000"},
        {"run --app " + a + " --clock \"2019-13-45 25:61:61\"", "\"2019-13-45 25:61:61\" is no date"},
        {"run --app " + a + " --clock \"2019-02-29 12:00:00\"", "is no date"},
        {"run --app " + a + " --clock \"2020-02-29 24:00:00\"", "is no time of day"},
        {"swarm --app " + a + " --clients 1 --metrics 0 --metrics-port-file /nonexistent/port --data " + (root() / "port-swarm").string(),
         "--metrics-port-file: cannot write /nonexistent/port"},
    };
    for (auto& c : cases) {
        Result r = Gameshell(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        // The output holds both stdout and stderr, so the limit also rules out a usage text or log
        // lines around the message.
        EXPECT_LT(r.output.size(), 200u) << c.args << "\n" << r.output;
    }
    EXPECT_EQ(Gameshell("--help").status, 0);
}

TEST_F(RunnerCommand, TheMinimalExampleStartsCleanly) {
    fs::path report = root() / "clean.xml";
    Result r = Gameshell(RunArgs(app(), "clean") + " --fixed-dt 0.033 --seconds 3 --strict --junit " + report.string());
    EXPECT_EQ(r.status, 3) << "the time limit ended the run\n" << r.output;
    // 3 s in steps of 0.033 s are about 91 frames, so just the leading 9 is compared and a
    // rounding difference of one frame does not matter.
    EXPECT_NE(r.output.find("gameshell: --seconds 3 reached after 9"), std::string::npos) << r.output;
    std::string xml = ReadFile(report);
    EXPECT_NE(xml.find("<testcase name=\"GameShellMinimal\" classname=\"gameshell.run\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("failures=\"0\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("exit status 3: --seconds 3 reached after"), std::string::npos) << xml;
    std::string log = ReadFile(root() / "clean.log");
    // This also proves that the log was written: a missing file would read as empty and pass the
    // search for "[error]" below.
    EXPECT_NE(log.find("gameshell: quit after"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_NE(r.output.find("minimal example: Network.Start"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("minimal example: Game.OnInitOK"), std::string::npos) << r.output;
}

// With no --dialog option the prompt is answered by quitting, status 4. With "ok" each retry meets
// the same missing server, so the run goes on until its 20 s are over and ends with 3.
TEST_F(RunnerCommand, OffATerminalAnErrorPromptEndsTheRunAndRetryingIsAChoice) {
    // Without the 2019 clock rule the update runs, and the minimal example has no update server.
    std::string args = "run --app " + app().string() + " --fixed-dt 0.033 --seconds 20 --data " + (root() / "prompt").string();
    struct Case {
        std::string dialog;
        int status;
        const char* says;
    } cases[] = {
        {"", 4, "Network error, please check your network! -> Quit (--dialog end)"},
        {" --dialog ok", 3, "-> Try again (--dialog ok)"},
    };
    for (auto& c : cases) {
        Result r = Gameshell(args + c.dialog);
        // The output is cut to 3000 characters to keep a failure readable.
        EXPECT_EQ(r.status, c.status) << c.dialog << "\n" << r.output.substr(0, 3000);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.dialog;
    }
}

TEST_F(RunnerCommand, ASceneOfTheAppPackageThatDoesNotLoadIsABrokenPackage) {
    for (const char* scene : {"first", "main"}) {
        fs::path broken = root() / (std::string("broken-") + scene);
        // The package is shared by the suite, so the damage is done to a full copy.
        fs::copy(app(), broken, fs::copy_options::recursive);
        // Opening the stream empties the scene file, and the new text stops inside an array, so it
        // is not valid JSON.
        std::ofstream(broken / "scenes" / (std::string(scene) + ".scene")) << "{\"objects\": [";
        Result r = Gameshell(RunArgs(broken, std::string("broken-data-") + scene) + " --fixed-dt 0.033 --seconds 5");
        EXPECT_EQ(r.status, 2) << scene << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("scene \"") + scene + "\""), std::string::npos) << r.output;
    }
}

// Each case has one fault: the two with a bad screen list scenes that exist, and the one with the
// extra scene has a good screen. 2e9 is a readable number and is refused for its size alone.
TEST_F(RunnerCommand, AnAppJsonThatNoDeviceCouldHaveIsRefusedWhenThePackageIsRead) {
    struct Case {
        const char* what;
        const char* screen;  // the "screen" of app.json
        const char* scenes;
        const char* says;
    } cases[] = {
        {"a negative width", R"({"width": -5, "height": 720})", R"(["first", "main"])", "screen \"width\" takes a number from 1 to 16384 (not -5)"},
        {"a huge height", R"({"width": 1280, "height": 2e9})", R"(["first", "main"])", "screen \"height\" takes a number from 1 to 16384"},
        {"a listed scene with no file", R"({"width": 1280, "height": 720})", R"(["first", "main", "later"])",
         "lists the scene \"later\" but"},
    };
    for (auto& c : cases) {
        // c refers to the array element itself, so the pointer difference is its index and the
        // copies are named json-0, json-1 and json-2. A loop by value would break this.
        fs::path bad = root() / (std::string("json-") + std::to_string(&c - cases));
        fs::copy(app(), bad, fs::copy_options::recursive);
        std::ofstream(bad / "app.json") << R"({"productName": "GameShellMinimal", "version": "1.0.0", "screen": )" << c.screen
                                        << R"(, "scenes": )" << c.scenes << "}";
        fs::path report = bad / "report.xml";
        Result r = Gameshell(RunArgs(bad, "json-data") + " --fixed-dt 0.033 --frames 5 --junit " + report.string());
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        // A run that cannot start is a failed case in the report, not a missing report.
        std::string xml = ReadFile(report);
        EXPECT_NE(xml.find("failures=\"1\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("exit status 2: "), std::string::npos) << xml;
    }
}

TEST_F(RunnerCommand, ACrashedExecLeavesNoThrowAwayDataFolderBehind) {
    // Lists the entries of the temp folder whose names start with "gameshell-exec-"; rfind with
    // position 0 tests just the beginning of the name.
    auto folders = [] {
        std::set<std::string> names;
        for (auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            if (entry.path().filename().string().rfind("gameshell-exec-", 0) == 0) names.insert(entry.path().string());
        return names;
    };
    // Writing through a null pointer kills the process at once, so its own clean-up never runs.
    std::ofstream(root() / "crash.lua") << "require('ffi').cast('int*', 0)[0] = 1\n";  // a fatal signal
    std::ofstream(root() / "fine.lua") << "local x = 1\n";
    std::set<std::string> before = folders();
    Result crashed = Gameshell("exec " + (root() / "crash.lua").string());
    // The exact status is left open: a death by signal arrives as 128 plus the signal if the shell
    // reports it, or as -1 if the shell had replaced itself with the program.
    EXPECT_NE(crashed.status, 0) << crashed.output;
    // Only the folder of a process that is gone: tests beside this one run exec too.
    std::vector<std::string> left;
    for (auto& name : folders()) {
        // The process id is the part after the last dash, so a name ending in "-4711" gives 4711.
        // Text that is no number gives 0, which the test for pid > 0 drops, since kill would take
        // 0 for the caller's own process group.
        pid_t pid = pid_t(std::atol(name.substr(name.rfind('-') + 1).c_str()));
        // Signal 0 delivers nothing and just checks the process. ESRCH means that it no longer
        // exists; another error, such as a lack of permission, means that it is still there. errno
        // has to be read straight after the call.
        if (!before.count(name) && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) left.push_back(name);
    }
    // An ASSERT, because left[0] is used below.
    ASSERT_EQ(left.size(), 1u) << "the crash leaves its folder: the next run is what removes it";
    EXPECT_EQ(Gameshell("exec " + (root() / "fine.lua").string()).status, 0);
    EXPECT_FALSE(fs::exists(left[0])) << left[0];
}

TEST_F(RunnerCommand, ClosingTheTerminalQuitsThroughTheNormalQuitPath) {
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        std::string name = "signal-" + std::to_string(sig);
        fs::path log = root() / (name + ".log");
        // The leading exec makes the shell replace itself with gameshell, so the forked child's id
        // is the program's own and the signal reaches it instead of a waiting shell.
        std::string command = "exec " + kBin + "/gameshell " + RunArgs(app(), name) + " >/dev/null 2>&1 </dev/null";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached if the shell could not be started. _exit leaves without running the exit
            // handlers and flushing the buffers that the child copied from the test process.
            _exit(127);
        }
        // Once the scripts run, the app idles on the real clock until it is told to stop.
        for (int i = 0; i < 200 && ReadFile(log).find("Facade started") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The wait for the log line above gives up after 200 × 50 ms, 10 s. This extra pause lets
        // the start-up go on past that line before the signal is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        // WIFEXITED is false for a process that the signal's default action ended, so it tells a
        // handled signal from a fatal one.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the process instead of quitting it";
        // That is 129 for SIGHUP, 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        std::string text = ReadFile(log);
        EXPECT_NE(text.find("quitting"), std::string::npos) << text;
        // This line in the log shows that the game objects were torn down before the exit.
        EXPECT_NE(text.find("~GameManager was destroyed"), std::string::npos) << text;
    }
}

}  // namespace
