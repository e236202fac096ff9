/*
 * Prepares a private world in a temp folder and runs the shell binaries against it. The
 * constructor copies the demo sources and spawns the dev server, then StartWorld waits for its
 * ports, writes them into the copied sources and packs first the content, then the app. Each Run
 * starts the shell on the same app and data folders and returns the exit code with the log split
 * into lines. Spawn and RunCommand carry all process handling, and set-up failures surface as
 * exceptions holding the relevant log.
 */
#include "DemoFixture.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kBin = GAMESHELL_BINARY_DIR;
const std::string kSrc = GAMESHELL_SOURCE_DIR;

}  // namespace

// Returns as soon as the child is forked, so the caller must wait for the pid itself. The child
// sends stdout and stderr to a truncated log and reads stdin from /dev/null.
int Spawn(const std::vector<std::string>& argv, const std::string& logFile) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies, or fails in its set-up, leaves no server behind
        int fd = open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        // The pointers borrow from argv's strings, which stay alive until execv replaces the
        // process; execv needs the closing null. It does not search PATH, so argv[0] must be a
        // path.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, and RunCommand then returns 127.
        _exit(127);
    }
    return pid;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The stream below is a temporary that closes at the end of its statement, so a process
    // started next sees the whole text.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // cannot match itself: "a" to "aa" turns "ba" into "baa" and stops.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// Blocks until the child ends. Death by a signal is folded into the exit code as a shell does it:
// SIGSEGV, 11 on Linux, gives 139.
int RunCommand(const std::vector<std::string>& argv, const std::string& logFile) {
    int pid = Spawn(argv, logFile);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool RunResult::Has(const std::string& needle) const { return Find(needle) >= 0; }

// A negative start counts as 0, and a start beyond the last line finds nothing.
int RunResult::Find(const std::string& needle, int from) const {
    for (int i = std::max(0, from); i < int(lines.size()); ++i)
        if (lines[i].find(needle) != std::string::npos) return i;
    return -1;
}

// The process id in the folder name keeps test processes running side by side apart. Sources are
// copied so that a test may edit them without touching the examples.
DemoWorld::DemoWorld(const std::string& name, const std::string& serverMisbehave) {
    root = (fs::temp_directory_path() / ("gameshell-e2e-" + name + "-" + std::to_string(getpid()))).string();
    fs::remove_all(root);
    src = root + "/src";
    appSrc = root + "/app-src";
    server = root + "/server";
    data = root + "/data";
    fs::create_directories(server);
    fs::copy(kSrc + "/examples/demo/src", src, fs::copy_options::recursive);
    fs::copy(kSrc + "/examples/demo/app", appSrc, fs::copy_options::recursive);

    // Port 0 lets the system pick a free port; the ready file is how the chosen numbers come back.
    std::vector<std::string> args = {kBin + "/gameshell-devserver", "--content", server, "--version-text", version,
                                     "--http-port", "0", "--game-port", "0", "--ready-file", root + "/ready",
                                     "--reports", root + "/reports"};
    if (!serverMisbehave.empty()) args.insert(args.end(), {"--misbehave", serverMisbehave});
    serverPid_ = Spawn(args, root + "/devserver.log");
    try {
        StartWorld();
    } catch (...) {
        StopServers();  // the destructor does not run for a world that failed to start
        throw;
    }
}

void DemoWorld::StartWorld() {
    // Polls for at most 200 x 25 ms = 5 s. If the file never appears, ReadFile returns "", both
    // ports stay 0, and the throw below carries the server's log.
    for (int i = 0; i < 200 && !fs::exists(root + "/ready"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::string ready = ReadFile(root + "/ready");
    std::smatch m;
    if (std::regex_search(ready, m, std::regex("http_port=(\\d+)"))) httpPort = std::stoi(m[1]);
    if (std::regex_search(ready, m, std::regex("game_port=(\\d+)"))) gamePort = std::stoi(m[1]);
    if (!httpPort || !gamePort) throw std::runtime_error("the dev servers did not start: " + ReadFile(root + "/devserver.log"));

    // Must precede BuildContent, since the port reaches the scripts only as part of the packed
    // content.
    WriteFile(src + "/lua/Config/DemoServer.lua", "DemoServer = { host = \"127.0.0.1\", port = " + std::to_string(gamePort) + " }\n");
    // A small second package (the demo makes a larger one).
    WriteFile(src + "/assets/2/extra/Notes.txt", std::string(300000, 'n'));
    for (const char* config : {"plantformConfig", "bugReportConfig"}) {
        std::string cfg = ReadFile(kSrc + "/examples/demo/app/resources/" + config + ".json");
        WriteFile(appSrc + "/resources/" + config + ".json", Replace(cfg, "@HTTP@", "http://127.0.0.1:" + std::to_string(httpPort)));
    }
    // Content comes first because the app package is built from the content folder it produces.
    BuildContent();
    if (RunCommand({kBin + "/gameshell-pack", "app", "--src", appSrc, "--content", server + "/" + version, "--out", root + "/app"},
                   root + "/pack-app.log") != 0)
        throw std::runtime_error("gameshell-pack app failed: " + ReadFile(root + "/pack-app.log"));
}

DemoWorld::~DemoWorld() {
    // The server is stopped before the folder it serves and logs into is deleted.
    StopServers();
    fs::remove_all(root);
}

void DemoWorld::StopServers() {
    // Makes repeated calls harmless: a test may stop the server early and the destructor calls
    // this again. The guard also matters because kill with pid -1 would signal every process it is
    // allowed to.
    if (serverPid_ > 0) {
        kill(serverPid_, SIGTERM);
        waitpid(serverPid_, nullptr, 0);
        serverPid_ = -1;
    }
}

void DemoWorld::BuildContent() {
    if (RunCommand({kBin + "/gameshell-pack", "content", "--src", src, "--out", server + "/" + version}, root + "/pack.log") != 0)
        throw std::runtime_error("gameshell-pack content failed: " + ReadFile(root + "/pack.log"));
}

// The counter gives every run its own .log and .out file, while the data folder is shared, so a
// later run starts from what earlier ones left. A log that was never written yields no lines.
RunResult DemoWorld::Run(const std::vector<std::string>& extraArgs, double seconds) {
    std::string log = root + "/run" + std::to_string(++runs_) + ".log";
    std::vector<std::string> args = {kBin + "/gameshell", "run", "--app", root + "/app", "--data", data,
                                     "--platform", "android", "--seconds", std::to_string(seconds), "--log", log};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Dialogs press their first button unless the test says otherwise.
    if (std::find(extraArgs.begin(), extraArgs.end(), "--dialog") == extraArgs.end()) args.insert(args.end(), {"--dialog", "ok"});
    RunResult r;
    r.exitCode = RunCommand(args, root + "/run" + std::to_string(runs_) + ".out");
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}
