// `gameshell exec`: the script runs inside the started framework, its exit status follows the
// script, and under a fixed step game time waits for the world while outside work is in flight.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "orvel/Log.h"
#include "tools/gameshell/ScriptHarness.h"

namespace fs = std::filesystem;

namespace {

// Each test writes Lua files into a temp folder named by the process id, runs them inside the test
// process through RunScriptHarness and judges the status it returns. Run is the usual way there:
// it writes script.lua, completes the options and starts the harness, so one test can run a table
// of scripts one after another. The folder is made afresh for each test and removed after it.
// SlowServer supplies an outside event that arrives in real time, for the test of the fixed step.
class Harness : public ::testing::Test {
protected:
    Harness() {
        orvel::Log::SetConsoleEnabled(false);
        fs::create_directories(dir);
    }
    ~Harness() override {
        // The console switch belongs to the whole process, so it is turned back on for whatever
        // runs after this test.
        orvel::Log::SetConsoleEnabled(true);
        fs::remove_all(dir);
    }
    // The path may hold folders, as in "lib/Tools/Greeting.lua"; they are made first because an
    // ofstream creates none. The stream is a temporary, so the text is flushed and the file closed
    // before the harness opens it.
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories((dir / file).parent_path());
        std::ofstream(dir / file) << text;
    }
    // The options come in by value, so a caller can pass the same object twice, once plain and
    // once with strict, and keep its own unchanged.
    int Run(const std::string& code, uint64_t frames = 0, HarnessOptions o = {}, bool strict = false) {
        Write("script.lua", code);
        o.script = (dir / "script.lua").string();
        // A step of exactly 1.0 / 30 counts as not chosen by the test and becomes 0.1 s:
        // WaitForSeconds(0.3) then takes about three frames instead of nine. A test that really
        // wants 1/30 has to call RunScriptHarness itself.
        if (o.fixedDt == 1.0 / 30) o.fixedDt = 0.1;
        // 0 sets no limit: the WaitForSeconds(0.3) script runs several frames with it and still
        // ends by its own Quit(5).
        o.frames = frames;
        o.strict = o.strict || strict;
        return RunScriptHarness(o);
    }
    fs::path dir = fs::temp_directory_path() / ("harness_test_" + std::to_string(::getpid()));
};

// A script has finished when nothing it started is left. The handler that counts n clears
// Frame.OnUpdate on its fourth call, so that run ends with 0 before its limit of 10 frames, while
// a handler that stays registered uses up its 5 frames and gives 3.
TEST_F(Harness, ExitStatusFollowsTheScript) {
    struct Case {
        const char* code;
        uint64_t frames;
        int status;
        int strictStatus;
    } cases[] = {
        {"local x = 1", 0, 0, 0},                                                         // finished
        {"error('top level')", 0, 1, 1},                                                  // uncaught error
        {"StartCoroutine(function() WaitForSeconds(0.3) OrvelEngine.Application.Quit(5) end)", 0, 5, 5},
        {"StartCoroutine(function() Yield() error('later') end)", 0, 1, 1},               // error in a coroutine
        {"Frame.OnUpdate:Add(function() end)", 5, 3, 3},                                  // still running after 5 frames
        {"local n = 0 Frame.OnUpdate:Add(function() n = n + 1 if n == 4 then Frame.OnUpdate:Clear() end end)", 10, 0, 0},
        {"require('Missing.Module')", 0, 1, 1},
        {"assert(Util and LuaManager and AppConst and OrvelEngine.GameObject and require('cjson'))", 0, 0, 0},
        // An error-level line that is no script error: reported and run past, unless strict.
        {"StartCoroutine(function() Yield() Util.LogError('went wrong') Yield() Yield() end)", 0, 0, 1},
        {"Frame.OnUpdate:Add(function() Util.LogError('every frame') end)", 5, 3, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Run(c.code, c.frames), c.status) << c.code;
        // Strict changes the outcome of just the two scripts that log an error and carry on, from
        // 0 and 3 to 1; a Quit(5) without an error keeps its 5.
        EXPECT_EQ(Run(c.code, c.frames, {}, true), c.strictStatus) << "--strict: " << c.code;
    }
}

// A global Network.Unload defined by the script is called during the teardown, which is how these
// cases log an error after the last coroutine has ended. The pattern that starts with ^ shows that
// allowed errors are matched against the message itself, with no level label in front.
TEST_F(Harness, StrictJudgesEveryErrorUntilTheTeardownButNotTheAllowedOnes) {
    const char* closeLine = "Util.LogError('Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect')";
    struct Case {
        const char* what;
        std::string code;
        std::vector<std::string> allowed;
        int status;
        int strictStatus;
    } cases[] = {
        {"an error in the teardown, after the last coroutine",
         "Network = {}\nfunction Network.Unload() Util.LogError('at teardown') end", {}, 0, 1},
        {"an error and the app's own quit in one frame: the error came first",
         "StartCoroutine(function() Yield() Util.LogError('first') OrvelEngine.Application.Quit(5) end)", {}, 5, 1},
        {"an allowed error", std::string("StartCoroutine(function() Yield() ") + closeLine + " Yield() end)",
         {"Connection was closed by the server"}, 0, 0},
        {"an allowed error in the teardown", std::string("Network = {}\nfunction Network.Unload() ") + closeLine + " end",
         {"^Connection was closed"}, 0, 0},
        {"an allowed error and one that is not",
         std::string("StartCoroutine(function() Yield() ") + closeLine + " Util.LogError('unexpected') Yield() end)",
         {"Connection was closed by the server"}, 0, 1},
    };
    for (auto& c : cases) {
        // Fresh options for each case, so that a pattern allowed in one case does not excuse an
        // error in the next.
        HarnessOptions o;
        std::string error;
        for (auto& pattern : c.allowed) ASSERT_TRUE(o.allowed.Add(pattern, error)) << error;
        EXPECT_EQ(Run(c.code, 30, o), c.status) << c.what;
        EXPECT_EQ(Run(c.code, 30, o, true), c.strictStatus) << "--strict: " << c.what;
    }
}

TEST_F(Harness, TheJUnitReportHoldsTheRunItsOutcomeAndFirstError) {
    HarnessOptions o;
    o.junit = (dir / "report.xml").string();
    o.snapshot.dir = (dir / "pictures").string();
    std::string error;
    ASSERT_TRUE(SnapshotRecorder::Prepare(o.snapshot, error)) << error;
    // The status 1 comes from the uncaught 'then this', but the report has to name the error that
    // was logged before it, with its angle brackets escaped for XML.
    EXPECT_EQ(Run("StartCoroutine(function() Yield() Util.LogError('the <first> error') Yield() error('then this') end)", 30, o), 1);
    std::ifstream in(o.junit);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("tests=\"1\" failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"script.lua\" classname=\"gameshell.exec\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<failure message=\"the &lt;first&gt; error\">"), std::string::npos) << xml;
    // The picture's name is checked in two pieces because the part between "snapshot-" and
    // "-error.png" is not known to the test.
    EXPECT_NE(xml.find("snapshot at the error: " + o.snapshot.dir + "/snapshot-"), std::string::npos) << xml;
    EXPECT_NE(xml.find("-error.png"), std::string::npos) << xml;

    EXPECT_EQ(Run("local x = 1", 0, o), 0);
    // The second run had the same options and so the same report path. A new stream is needed
    // since the first one has been read to its end.
    std::ifstream again(o.junit);
    xml.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("failures=\"0\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("exit status 0: the script finished"), std::string::npos) << xml;
}

// A failed Lua assert is an uncaught error and gives 1, so a status of 0 means that the asserts
// held. The last case adds a handler that would otherwise stay registered and use up the 30 frames
// with status 3; 0 shows that closing the state ends the run.
TEST_F(Harness, TheScriptRunsInsideTheStartedFramework) {
    struct Case {
        const char* what;
        const char* code;
    } cases[] = {
        {"managers", "assert(LuaHelper.GetNetManager() and LuaHelper.GetResManager() and LuaHelper.GetPanelManager())"},
        {"static members on instances", "assert(LuaHelper.GetNetManager().totalCount == NetworkManager.totalCount)"},
        {"the call bridge", "function Twice(x) return x * 2 end\n"
                            "local r = Util.CallMethod2('Twice', 21)\n"
                            "assert(r and r[1] == 42, 'CallMethod2 gave ' .. tostring(r))"},
        {"the network manager opened", "Network = {}\n"
                                       "function Network.Start() started = true end\n"
                                       "StartCoroutine(function() Yield() assert(started, 'no Network.Start') end)"},
        {"the manager host", "local m = OrvelEngine.GameObject.Find('GameManager'):GetComponent('LuaManager')\n"
                             "assert(m and m:CallFunction('tostring', 5)[1] == '5')"},
        {"a script closing its own state",
         "OrvelEngine.GameObject.Find('GameManager'):GetComponent('LuaManager'):Close()\n"
         "Frame.OnUpdate:Add(function() end)"},
    };
    for (auto& c : cases) EXPECT_EQ(Run(c.code, 30), 0) << c.what;
}

// Shadowed.lua lies in both folders with different results, so the value that require returns
// tells which folder was searched first.
TEST_F(Harness, ExtraPathsAreSearchedAfterTheScriptsOwnFolder) {
    Write("lib/Tools/Greeting.lua", "return { text = 'from lib' }");
    Write("lib/Shadowed.lua", "return 'lib'");
    Write("Shadowed.lua", "return 'own'");
    HarnessOptions o;
    o.paths = {(dir / "lib").string()};
    EXPECT_EQ(Run("assert(require('Tools.Greeting').text == 'from lib')\n"
                  "assert(require('Shadowed') == 'own')",
                  0, o),
              0);
    // A module that is not found is a script error, 1, whereas a search folder that does not exist
    // is a bad argument, 2.
    EXPECT_EQ(Run("require('Tools.Greeting')"), 1) << "without --path the module is missing";
    o.paths = {(dir / "missing").string()};
    EXPECT_EQ(Run("local x = 1", 0, o), 2);
}

TEST_F(Harness, AnAppPackageBringsItsConfigurationContentAndScripts) {
    // The minimal example, packed as a team packs its app.
    std::string pack = std::string(GAMESHELL_BINARY_DIR) + "/gameshell-pack";
    std::string example = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
    fs::path app = dir / "APP";
    // The content has to be packed first, because the app step takes that folder as its --content.
    // An ASSERT stops the test here, as the runs below mean nothing without a package.
    ASSERT_EQ(std::system((pack + " content --src " + example + "/src --out " + (dir / "content").string() + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((pack + " app --src " + example + " --content " + (dir / "content").string() + " --out " + app.string() +
                           " >/dev/null").c_str()),
              0);
    HarnessOptions o;
    o.app = app.string();
    EXPECT_EQ(Run("assert(OrvelEngine.Application.productName == 'GameShellMinimal')\n"
                  "assert(AppConst.channel == 'dev' and AppConst.bundleVersion == '1.0.0', 'the platform configuration is read')\n"
                  "local Game = require('Logic.Game')\n"
                  "assert(Game.OnInitOK and require('Logic.Network').Start)\n"
                  "assert(JoystickExtension.From(UI.CreateObject('buildin', 'Joystick')), 'the UI is set up as Main sets it up')",
                  0, o),
              0);
    // This folder exists and is filled, so the 2 is about what it holds and not about a missing
    // path.
    o.app = (dir / "content").string();  // a folder that is no app package
    EXPECT_EQ(Run("local x = 1", 0, o), 2);
}

// A game server that accepts, says nothing for `delay`, then closes.
class SlowServer {
public:
    // The port in addr stays 0, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns: the connection waits in the queue until accept takes it.
    explicit SlowServer(std::chrono::milliseconds delay) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, delay] {
            int client = ::accept(fd_, nullptr, nullptr);
            // accept fails when the destructor shuts the socket down before any client came; the
            // thread then just ends.
            if (client < 0) return;
            std::this_thread::sleep_for(delay);
            ::close(client);
        });
    }
    // The shutdown comes first because it wakes a thread still blocked in accept, which a close
    // alone would not do on Linux; without it the join could wait forever. If a client is
    // connected, the join lasts for the rest of the delay.
    ~SlowServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Harness, UnderAFixedStepAScriptsTimeoutWaitsForTheWorld) {
    // The answer (here: the server closing, event 103) comes after 0.3 s of real time; the script
    // gives up after 2 s of game time. Unpaced, 2 s of game time pass in a few milliseconds.
    SlowServer server(std::chrono::milliseconds(300));
    HarnessOptions o;
    // At this step the script's 2 s are about 60 frames.
    o.fixedDt = 1.0 / 30;
    // A timeout quits with 7, a status that no script error or bad argument gives, so a failure
    // here shows its cause.
    std::string code = "AppConst.SocketAddress = '127.0.0.1'\n"
                       "AppConst.SocketPort = " + std::to_string(server.port()) + "\n"
                       "Network = {}\n"
                       "function Network.OnSocket(id) if id == 103 then closed = true end end\n"
                       "LuaHelper.GetNetManager():SendConnect()\n"
                       "StartCoroutine(function()\n"
                       "  local waited = 0\n"
                       "  while not closed and waited < 2 do WaitForSeconds(0.1) waited = waited + 0.1 end\n"
                       "  OrvelEngine.Application.Quit(closed and 0 or 7)\n"
                       "end)";
    Write("script.lua", code);
    o.script = (dir / "script.lua").string();
    EXPECT_EQ(RunScriptHarness(o), 0) << "the script timed out before the server spoke";
}

// It needs no folder and no script, hence a plain TEST without the fixture.
TEST(HarnessFile, AMissingScriptIsABadArgument) {
    HarnessOptions o;
    o.script = "/nonexistent/script.lua";
    EXPECT_EQ(RunScriptHarness(o), 2);
}

}  // namespace
