/*
 * Checks how crash reports are written, limited in number and posted to a server. Reports are .txt
 * files in "crash-reports" under the engine's data path; a test calls `Start` for the engine, then
 * `Configure` for the client, and reads the files back by header value and section. Fatal ends
 * happen in a forked child with an engine of its own on the same folder, and the parent looks at
 * the signal and the files left behind. The posting tests then start the client in the parent,
 * over a report a child left, against a local server that takes it, refuses it or answers at too
 * great a length.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/platform/BugReportAgent.h"
#include "shell/platform/BugReportInit.h"
#include "shell/platform/CrashReport.h"
#include "tests/support/EngineLoop.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Ten hexadecimal digits, the form `InitWithAppId` accepts. The id is also the folder name under
// which the report server files what it receives.
constexpr const char* kAppId = "0a1b2c3d4e";

#if defined(__SANITIZE_ADDRESS__)
// With AddressSanitizer in charge of SIGSEGV the reporter's handler does not get the signal, so
// tests that rely on that skip themselves.
constexpr bool kSanitizerOwnsSegv = true;
#elif defined(__has_feature)
// Has a branch of its own because a compiler without `__has_feature` could not parse the call.
constexpr bool kSanitizerOwnsSegv = __has_feature(address_sanitizer);
#else
constexpr bool kSanitizerOwnsSegv = false;
#endif

// A file that cannot be opened reads as an empty string, so the checks on the text fail rather
// than the read.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder that does not exist gives an empty list, through the error code instead of an
// exception. The paths are sorted because directory order is unspecified and tests compare whole
// lists.
std::vector<fs::path> Reports(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".txt") out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A data folder of its own per test; an engine that keeps its reports there.
class CrashReporter : public ::testing::Test {
protected:
    CrashReporter() {
        orvel::Log::SetConsoleEnabled(false);
        // Process id and test name keep parallel runs apart; whatever an earlier run left under
        // the same name is removed first.
        data = fs::temp_directory_path() / ("crash_reporter_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
        fs::create_directories(data);
    }
    ~CrashReporter() override {
        // The engine goes before its folder, so nothing of it is still running there when the
        // folder is deleted.
        engine.reset();
        fs::remove_all(data);
    }
    // Called ahead of `Configure` in every test that uses both. The data path decides where
    // reports go, and the device model turns up in their extra data.
    void Start() {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = data.string();
        options.app.deviceModel = "Test Phone";
        engine = std::make_unique<orvel::Engine>(options);
    }
    // The client as the start-up configures it.
    void Configure() {
        BugReportAgent::ConfigDefault("android_demo", "1.2.3", "", 0);
        // From this level up a log line becomes a report by itself, of kind "log"; warnings stay
        // below it.
        BugReportAgent::ConfigAutoReportLogLevel(LogSeverity::LogError);
        ASSERT_TRUE(BugReportAgent::InitWithAppId(kAppId));
        BugReportAgent::EnableExceptionHandler();
        BugReportAgent::SetLogCallbackExtrasHandler(&BugReportInit::MyLogCallbackExtrasHandler);
    }
    fs::path folder() const { return data / "crash-reports"; }
    // Starts the client with reports posted to the server on `port`; the first warning it logs
    // ("" when none comes).
    std::string FirstWarningPostingTo(uint16_t port) {
        Start();
        ::test::LogCapture warnings(orvel::LogLevel::Warning);
        // Set before `Configure`, because waiting reports are posted once the client starts.
        BugReportAgent::SetUploadUrl("http://127.0.0.1:" + std::to_string(port) + "/crash-reports");
        Configure();
        // Posting needs frames to run, so the engine is stepped until a warning appears or the
        // wait gives up.
        if (!test::StepUntil(*engine, [&] { return !warnings.Lines().empty(); })) return "";
        return warnings.Lines().front();
    }

    fs::path data;
    std::unique_ptr<orvel::Engine> engine;
};

TEST_F(CrashReporter, ACaughtExceptionBecomesAReportFileWithItsContextIdentityAndExtraData) {
    Start();
    Configure();
    BugReportAgent::SetUserId("player-7");
    BugReportAgent::SetScene(12);
    // The line break inside the value has to come out as a backslash and an n, or the value would
    // spill into a second line of the report.
    BugReportAgent::AddSceneData("map", "harbour\nnorth");
    orvel::Log::Info("before the failure");
    BugReportAgent::ReportException(std::runtime_error("no such bundle"), "ResManager.Initialize");

    auto files = Reports(folder());
    // One file, though the automatic level is LogError and the report shows an [error] line for
    // this exception: that line does not become a second report.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(BugReportAgent::LastReportPath(), files[0].string());
    std::string text = Read(files[0]);
    // `rfind` from position 0 can match only at the start, so this asks whether the text begins
    // with the first line.
    EXPECT_EQ(text.rfind(crash_report::kFirstLine, 0), 0u) << text;
    EXPECT_EQ(crash_report::HeaderValue(text, "kind"), "exception");
    EXPECT_EQ(crash_report::HeaderValue(text, "name"), "std::runtime_error");
    // The header carries the context passed by the caller; the exception's own text goes into the
    // detail section, checked below.
    EXPECT_EQ(crash_report::HeaderValue(text, "message"), "ResManager.Initialize");
    EXPECT_EQ(crash_report::HeaderValue(text, "app"), kAppId);
    EXPECT_EQ(crash_report::HeaderValue(text, "channel"), "android_demo");
    EXPECT_EQ(crash_report::HeaderValue(text, "version"), "1.2.3");
    EXPECT_EQ(crash_report::HeaderValue(text, "user"), "player-7");
    EXPECT_EQ(crash_report::HeaderValue(text, "scene"), "12");
    EXPECT_TRUE(Has(text, "map: harbour\\nnorth\n")) << text;  // one line per value
    // The extra data, in the provider's order.
    size_t screen = text.find("ScreenSolution: 1280x720\n"), model = text.find("deviceModel: Test Phone\n"),
           engineVersion = text.find("OrvelVersion: 1.0\n");
    // A value that is not found has the position npos, the largest there is. It fails the
    // comparison for the first two, and only the last needs its own check.
    EXPECT_TRUE(screen < model && model < engineVersion && engineVersion != std::string::npos) << text;
    EXPECT_TRUE(Has(text, "--- detail\nno such bundle\n")) << text;
    EXPECT_TRUE(Has(text, "[info] before the failure\n")) << text;
    EXPECT_TRUE(Has(text, "[error] ResManager.Initialize: no such bundle\n")) << text;
}

TEST_F(CrashReporter, NothingIsReportedBeforeInitialisationOrWithABadApplicationId) {
    Start();
    BugReportAgent::ReportException("LuaError", "Bag.OnClick", "stack");
    // Empty, nine digits, eleven digits, a letter past f, and a path. The path has the right
    // length of ten, so its characters alone must rule it out.
    for (const char* bad : {"", "0a1b2c3d4", "0a1b2c3d4e5", "0a1b2c3d4g", "../../etc1"}) {
        EXPECT_FALSE(BugReportAgent::InitWithAppId(bad)) << bad;
        // A refused id leaves the client uninitialised, so a report made after it is dropped like
        // the one before any initialisation.
        BugReportAgent::ReportException("LuaError", "Bag.OnClick", "stack");
    }
    EXPECT_FALSE(BugReportAgent::IsInitialized());
    EXPECT_TRUE(BugReportAgent::Reports().empty());
    EXPECT_TRUE(Reports(folder()).empty());
}

TEST_F(CrashReporter, ErrorLinesOfTheLogAreReportedFromTheAutomaticLevelUp) {
    Start();
    Configure();
    orvel::Log::Info("fine");
    orvel::Log::Warning("odd");
    orvel::Log::Error("OnUpdate of Hero (MoveCtrl) threw: bad path");
    auto files = Reports(folder());
    // The info and warning lines made none: the one file belongs to the error.
    ASSERT_EQ(files.size(), 1u);
    std::string text = Read(files[0]);
    EXPECT_EQ(crash_report::HeaderValue(text, "kind"), "log");
    EXPECT_EQ(crash_report::HeaderValue(text, "name"), "LogError");
    EXPECT_EQ(crash_report::HeaderValue(text, "message"), "OnUpdate of Hero (MoveCtrl) threw: bad path");

    // An error every frame fills the folder up to its limit and no further.
    for (int i = 0; i < 100; ++i) orvel::Log::Error("again " + std::to_string(i));
    // The limit counts the whole folder. With the report from above already there, 63 of these 100
    // errors still get a file and the rest get none.
    EXPECT_EQ(Reports(folder()).size(), 64u);
}

TEST_F(CrashReporter, LogCallbacksHearEveryMessageOnTheNextFrame) {
    Start();
    Configure();
    std::vector<std::string> heard;
    uint64_t id = BugReportAgent::RegisterLogCallback([&](const std::string& condition, const std::string&, LogSeverity type) {
        heard.push_back(std::to_string(int(type)) + " " + condition);
    });
    orvel::Log::Warning("low fuel");
    // Messages are held until the engine's next step; the callback does not run inside the log
    // call.
    EXPECT_TRUE(heard.empty());
    engine->Step();
    // The number is the severity as an integer, 3 for a warning. Lines logged before the callback
    // was registered are not in the list.
    EXPECT_EQ(heard, std::vector<std::string>{"3 low fuel"});
    BugReportAgent::UnregisterLogCallback(id);
    orvel::Log::Warning("ignored");
    engine->Step();
    EXPECT_EQ(heard.size(), 1u);
}

// The child's own death, seen from the parent: the exit status and the report it left.
struct ChildEnd {
    // Stays 0 when the child exits by itself instead of dying from a signal.
    int signal = 0;
    std::vector<fs::path> reports;
};

// `appId` "": the reporter as an app without an application id sets it up; `stderrFile`
// receives the child's stderr when given.
template <class F>
ChildEnd RunChild(const fs::path& data, F&& dies, const std::string& appId = kAppId, const std::string& stderrFile = "") {
    // Empties the stdio buffers first, or the child would inherit a copy of pending output and
    // could write it a second time.
    fflush(nullptr);
    // The tests fork before they start an engine or a server in the parent, since a fork copies
    // only the calling thread.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!stderrFile.empty()) {
            // Truncated on every run, so after several children the file holds the output of the
            // last one.
            int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDERR_FILENO);
        }
        // A child of its own: an engine whose reporter writes into `data`.
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = data.string();
        orvel::Engine engine(options);
        BugReportAgent::ConfigDefault("android_demo", "1.2.3", "", 0);
        // Without an id the client is not initialised, yet the exception handler is still enabled
        // below; the script test depends on that.
        if (!appId.empty()) BugReportAgent::InitWithAppId(appId);
        BugReportAgent::EnableExceptionHandler();
        BugReportAgent::SetLogCallbackExtrasHandler(&BugReportInit::MyLogCallbackExtrasHandler);
        // More lines than the 32 a report keeps, so a test can see where the log section is cut.
        for (int i = 1; i <= 40; ++i) orvel::Log::Info("step " + std::to_string(i));
        // If `dies` returns, the `_exit` below ends the child without destructors and keeps it
        // from running the parent's remaining tests.
        dies();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildEnd end;
    // Waiting for the child's end comes first, so its report is complete when the folder is
    // listed.
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    end.reports = Reports(data / "crash-reports");
    return end;
}

TEST_F(CrashReporter, AFatalSignalInAChildLeavesAReadableReportNamingTheSignalAndTheLastLogLines) {
    if (kSanitizerOwnsSegv) GTEST_SKIP() << "AddressSanitizer keeps SIGSEGV to itself";
    ChildEnd end = RunChild(data, [] {
        // Volatile, so that the compiler cannot drop the write that raises the signal.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    });
    EXPECT_EQ(end.signal, SIGSEGV);
    ASSERT_EQ(end.reports.size(), 1u);
    EXPECT_NE(end.reports[0].filename().string().find("-signal.txt"), std::string::npos);
    std::string text = Read(end.reports[0]);
    EXPECT_EQ(crash_report::HeaderValue(text, "kind"), "signal");
    EXPECT_EQ(crash_report::HeaderValue(text, "name"), "SIGSEGV");
    EXPECT_EQ(crash_report::HeaderValue(text, "message"), "fatal signal SIGSEGV (Segmentation fault)");
    EXPECT_EQ(crash_report::HeaderValue(text, "app"), kAppId);
    EXPECT_EQ(crash_report::HeaderValue(text, "time").size(), 20u) << text;
    EXPECT_TRUE(Has(text, "deviceType: Desktop\n")) << text;
    // The address is that of the failed access, here the null pointer.
    EXPECT_TRUE(Has(text, "fatal signal 11 (SIGSEGV) at address 0x0\n")) << text;
    // The last 32 lines: "step 9" to "step 40" (and the client's own lines between them).
    EXPECT_TRUE(Has(text, "[info] step 40\n")) << text;
    // 40 lines less the 32 kept makes step 8 the newest one that must be gone.
    EXPECT_FALSE(Has(text, "[info] step 8\n")) << text;
}

TEST_F(CrashReporter, AFatalSignalInAScriptIsExplainedInOneLineAndAReportWhateverTheSettings) {
    if (kSanitizerOwnsSegv) GTEST_SKIP() << "AddressSanitizer keeps SIGSEGV to itself";
    // Without an application id (none, or one the reporter refuses), and with one.
    for (std::string appId : {"", "not-an-id", kAppId}) {
        SCOPED_TRACE("app id \"" + appId + "\"");
        // Each round starts with an empty folder, so the single report counted below comes from
        // its own child.
        fs::remove_all(data / "crash-reports");
        std::string err = (data / "stderr.txt").string();
        ChildEnd end = RunChild(
            data,
            [] {
                lua::State state;
                state.DoString("local ffi = require('ffi')\n"
                               "local function poke() ffi.cast('int*', 0)[0] = 1 end\n"
                               "poke()\n",
                               "@lua/Logic/Crash.lua");
            },
            appId, err);
        EXPECT_EQ(end.signal, SIGSEGV);
        ASSERT_EQ(end.reports.size(), 1u);
        std::string text = Read(end.reports[0]);
        EXPECT_EQ(crash_report::HeaderValue(text, "name"), "SIGSEGV");
        EXPECT_TRUE(Has(text, "--- native stack\n")) << text;
        EXPECT_TRUE(Has(text, "--- Lua traceback\n")) << text;
        // Innermost call first, joined by " < ". The leading @ of the chunk name makes Lua treat
        // the rest as a file name, so it appears as a path.
        EXPECT_TRUE(Has(text, "lua/Logic/Crash.lua:2 in function 'poke' < lua/Logic/Crash.lua:3 in the main chunk\n")) << text;
        // One line: the signal, the report, the native stack, the script's traceback.
        std::string line = Read(err);
        // The 40 step lines are not in stderr, as the console is off in the child; the handler's
        // line gets there all the same.
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The frames of the native stack differ between builds, so only the text before and after
        // them is compared.
        EXPECT_TRUE(Has(line, "[error] crash reporter: fatal signal SIGSEGV (Segmentation fault); report written to " +
                                  end.reports[0].string() + "; native stack: "))
            << line;
        EXPECT_TRUE(Has(line, "; Lua traceback: [C] in function '__newindex' < lua/Logic/Crash.lua:2 in function 'poke' < lua/Logic/Crash.lua:3 in the main chunk\n")) << line;
    }
}

TEST_F(CrashReporter, FatalSignalsKeepToTheCapOfWaitingReports) {
    if (kSanitizerOwnsSegv) GTEST_SKIP() << "AddressSanitizer keeps SIGSEGV to itself";
    fs::create_directories(folder());
    // With 63 files waiting, the first child takes the 64th place and the next two find the folder
    // full. The content does not matter, as files are counted, not read.
    for (int i = 0; i < 63; ++i) std::ofstream(folder() / ("old-" + std::to_string(i) + ".txt")) << "x";
    std::string err = (data / "stderr.txt").string();
    for (int run = 0; run < 3; ++run) RunChild(data, [] { std::raise(SIGBUS); }, kAppId, err);
    EXPECT_EQ(Reports(folder()).size(), 64u);
    // This is the third child's output. Even without a file the handler still prints the signal
    // and the native stack.
    EXPECT_TRUE(Has(Read(err), "no report written: 64 reports wait in the folder already; native stack: ")) << Read(err);
}

TEST_F(CrashReporter, AnUncaughtExceptionLeavesOneReportAndTheProcessAborts) {
    ChildEnd end = RunChild(data, [] {
        // Nothing on the new thread catches the exception, so the runtime calls `std::terminate`,
        // which ends in an abort.
        std::thread([] { throw std::out_of_range("slot 9 of 4"); }).join();
    });
    EXPECT_EQ(end.signal, SIGABRT);
    // The abort raises SIGABRT too, but it adds no report: the one file is of kind "uncaught", not
    // "signal".
    ASSERT_EQ(end.reports.size(), 1u);
    std::string text = Read(end.reports[0]);
    EXPECT_EQ(crash_report::HeaderValue(text, "kind"), "uncaught");
    EXPECT_EQ(crash_report::HeaderValue(text, "name"), "std::out_of_range");
    EXPECT_EQ(crash_report::HeaderValue(text, "message"), "uncaught exception std::out_of_range: slot 9 of 4");
}

TEST_F(CrashReporter, ReportsOfAnEarlierRunArePostedOnTheNextStartAndRemoved) {
    // The child logs JSON lines into a file: the handler's line is one of them.
    const std::string logFile = (data / "child.log").string();
    ChildEnd end = RunChild(data, [&] {
        orvel::Log::SetFormat(orvel::LogFormat::Json);
        orvel::Log::SetFile(logFile);
        std::raise(SIGABRT);
    });
    ASSERT_EQ(end.signal, SIGABRT);
    ASSERT_EQ(end.reports.size(), 1u);
    std::string name = end.reports[0].filename().string();
    std::string log = Read(logFile);
    ASSERT_FALSE(log.empty());
    // Without its final line break the text's last `\n` is the one before the last line. If there
    // is just one line, npos + 1 wraps to 0 and the whole text is taken.
    log.pop_back();
    // Exceptions are off: text that is not JSON gives a discarded value, which the next check
    // catches.
    auto last = nlohmann::json::parse(log.substr(log.rfind('\n') + 1), nullptr, false);
    ASSERT_TRUE(last.is_object()) << log;
    EXPECT_EQ(last["level"], "error");
    EXPECT_EQ(last["message"].get<std::string>().rfind("crash reporter: fatal signal SIGABRT (Aborted); report written to " +
                                                           end.reports[0].string() + "; native stack: ",
                                                       0),
              0u)
        << last.dump();
    EXPECT_EQ(last["time"].get<std::string>().size(), 24u) << last.dump();

    ContentServerOptions server;
    server.root = data.string();
    // A folder beside "crash-reports", so received copies are not counted by `Reports`.
    server.reportsDir = (data / "received").string();
    ContentServer http(server);
    std::string error;
    ASSERT_TRUE(http.Start(error)) << error;

    Start();
    BugReportAgent::SetUploadUrl("http://127.0.0.1:" + std::to_string(http.port()) + "/crash-reports");
    Configure();
    // A report leaves the folder once the server has taken it, so an empty folder means the post
    // is done.
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return Reports(folder()).empty(); }));
    fs::path received = data / "received" / kAppId / name;
    ASSERT_TRUE(fs::exists(received));
    EXPECT_EQ(crash_report::HeaderValue(Read(received), "name"), "SIGABRT");
    EXPECT_EQ(http.crashReportCount(), 1u);
}

TEST_F(CrashReporter, AReportTheServerRefusesStaysForTheNextStart) {
    ChildEnd end = RunChild(data, [] { std::raise(SIGFPE); });
    ASSERT_EQ(end.reports.size(), 1u);
    ContentServerOptions server;
    server.root = data.string();  // no reports folder: the server refuses them
    ContentServer http(server);
    std::string error;
    ASSERT_TRUE(http.Start(error)) << error;
    std::string warning = FirstWarningPostingTo(http.port());
    ASSERT_FALSE(warning.empty());
    EXPECT_TRUE(Has(warning, "could not post")) << warning;
    // The same path as before, and no other: the report was kept, and the warning is below the
    // automatic level and made none.
    EXPECT_EQ(Reports(folder()), end.reports);
}

// A report server whose 2xx answer is 4 MiB long: one connection.
class LongAnswer {
public:
    LongAnswer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        // The port stays 0 from the initialiser, so the kernel picks a free one, which
        // `getsockname` reads back below.
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listener_, 1);
        socklen_t size = sizeof at;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            // Fails when the destructor shuts the listener down, which ends the thread even if
            // nobody ever connected.
            int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            // The whole post first (its head, a 100 Continue when asked, its body).
            std::string request;
            char buffer[4096];
            size_t headEnd = std::string::npos;
            // A receive may bring part of the head, or the head with some of the body, so
            // everything is gathered in `request`.
            while (headEnd == std::string::npos) {
                ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                headEnd = request.find("\r\n\r\n");
            }
            size_t length = 0;
            // 16 is the length of "Content-Length: "; the conversion stops at the line end behind
            // the digits.
            if (size_t at = request.find("Content-Length: "); at != std::string::npos) length = std::stoul(request.substr(at + 16));
            // A client that asks for this may hold its body back until the interim answer arrives,
            // and the loop below would wait for it.
            if (request.find("100-continue") != std::string::npos) ::send(peer, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
            // The 4 is the blank line that ends the head: a head of 200 bytes with a body of 1000
            // is complete at 1204.
            while (headEnd != std::string::npos && request.size() < headEnd + 4 + length) {
                ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            // 4194304 is 64 chunks of 65536 bytes, so the announced length matches what the loop
            // would send in full.
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n\r\n";
            ::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
            std::string chunk(64 << 10, 'a');
            // Stops early when the client hangs up. MSG_NOSIGNAL turns that into a failed send
            // instead of a SIGPIPE that would end the test program.
            for (int i = 0; i < 64 && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0; ++i) {
            }
            ::close(peer);
        });
    }
    // The shutdown wakes a thread still blocked in `accept`; without it the join could wait
    // forever.
    ~LongAnswer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(CrashReporter, AnAnswerTooLongFailsThePostAndTheReportStays) {
    ChildEnd end = RunChild(data, [] { std::raise(SIGFPE); });
    ASSERT_EQ(end.reports.size(), 1u);
    LongAnswer server;
    // The status is 200, so it is the length of the answer alone that makes the post fail.
    std::string warning = FirstWarningPostingTo(server.port());
    ASSERT_FALSE(warning.empty());
    EXPECT_TRUE(Has(warning, "could not post")) << warning;
    // A failed post leaves the file in place, as a refusal does, ready for another start.
    EXPECT_EQ(Reports(folder()), end.reports);
}

}  // namespace
