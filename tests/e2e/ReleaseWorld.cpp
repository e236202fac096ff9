/*
 * Builds a throwaway directory tree under the temp folder, starts a dev server on it, and runs the
 * pack tool and the shell as child processes whose output comes back through files. The usual
 * order is Key, Build, MakeApp, then Run: signing needs the key file, and the app is packed from a
 * version folder that Build has filled. The server and the tests share version.txt, so Offer
 * changes what later runs are told without a restart. The data folder lives as long as the object,
 * so what one run installs is there for the next.
 */
#include "ReleaseWorld.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A file that can't be opened reads as an empty string, not an error. The polling loops below
// depend on that, since they read logs that may not exist yet.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so a child process started
    // next reads the full text.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Dump(const ReleaseRun& r) {
    std::string all = "exit code " + std::to_string(r.exitCode) + "\n";
    for (auto& l : r.lines) all += "  " + l + "\n";
    return all + "printed:\n" + r.printed;
}

ReleaseWorld::ReleaseWorld(const std::string& name) {
    // The process id keeps test processes that run at the same time apart. An id can come round
    // again, hence the removal of leftovers on the next line.
    root = (fs::temp_directory_path() / ("gameshell-release-" + name + "-" + std::to_string(getpid()))).string();
    fs::remove_all(root);
    src = root + "/src";
    server = root + "/server";
    data = root + "/data";
    fs::create_directories(server);
    fs::copy(kSrc + "/examples/minimal/src", src, fs::copy_options::recursive);
    WriteText(root + "/version.txt", "1");
    // Port 0 leaves the choice of a free port to the system; the real one is read from the ready
    // file below.
    serverPid_ = Spawn({kBin + "/gameshell-devserver", "--content", server, "--version-file", root + "/version.txt", "--http-port",
                        "0", "--ready-file", root + "/ready"},
                       root + "/devserver.log");
    // Waits at most 200 x 25 ms = 5 s. A timeout shows up as httpPort still being 0, which throws
    // with the server's log.
    for (int i = 0; i < 200 && !fs::exists(root + "/ready"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::smatch m;
    std::string ready = ReadText(root + "/ready");
    if (std::regex_search(ready, m, std::regex("http_port=(\\d+)"))) httpPort = std::stoi(m[1]);
    if (!httpPort) throw std::runtime_error("the dev server did not start: " + ServerLog());
}

ReleaseWorld::~ReleaseWorld() {
    // The server is reaped before its folder is removed, so it can't write into a tree that is
    // being deleted.
    if (serverPid_ > 0) {
        kill(serverPid_, SIGTERM);
        waitpid(serverPid_, nullptr, 0);
    }
    fs::remove_all(root);
}

std::string ReleaseWorld::Key(const std::string& name) {
    if (RunCommand({kBin + "/gameshell-pack", "keygen", "--out", root + "/keys/" + name}, root + "/keygen.log") != 0)
        throw std::runtime_error("gameshell-pack keygen failed: " + ReadText(root + "/keygen.log"));
    std::string key = ReadText(root + "/keys/" + name + ".pub");
    // Keeps the first line. Without a newline find gives npos, and substr then returns the whole
    // text.
    return key.substr(0, key.find('\n'));
}

void ReleaseWorld::Script(const std::string& file, const std::string& text) { WriteText(src + "/lua/" + file, text); }

void ReleaseWorld::Build(const std::string& version, const std::string& key, const std::vector<std::string>& signArgs) {
    std::vector<std::string> args = {kBin + "/gameshell-pack", "content", "--src", src, "--out", server + "/" + version};
    // The private key file must exist by now, so Key has to be called with the same name first.
    if (!key.empty()) args.insert(args.end(), {"--sign", KeyFile(key)});
    args.insert(args.end(), signArgs.begin(), signArgs.end());
    if (RunCommand(args, root + "/pack.log") != 0) throw std::runtime_error("gameshell-pack content failed: " + ReadText(root + "/pack.log"));
}

void ReleaseWorld::Offer(const std::string& version) { WriteText(root + "/version.txt", version); }

void ReleaseWorld::MakeApp(const std::string& shipped, const nlohmann::json& config) {
    std::string appSrc = root + "/app-src";
    // Starts from a fresh copy, so settings from an earlier MakeApp don't carry over.
    fs::remove_all(appSrc);
    fs::create_directories(appSrc);
    for (const char* part : {"app.json", "resources", "scenes"})
        fs::copy(kSrc + "/examples/minimal/" + part, appSrc + "/" + part, fs::copy_options::recursive);
    std::string http = "http://127.0.0.1:" + std::to_string(httpPort);
    nlohmann::ordered_json platform = nlohmann::ordered_json::parse(ReadText(appSrc + "/resources/plantformConfig.json"));
    platform["versionUrl"] = http + "/version";
    platform["updateUrl"] = http + "/$version/";
    // Merged last and by top-level key: a test can override even the two URLs, and a nested object
    // replaces the old one whole.
    for (auto& [k, v] : config.items()) platform[k] = v;
    WriteText(appSrc + "/resources/plantformConfig.json", platform.dump(2));
    if (RunCommand({kBin + "/gameshell-pack", "app", "--src", appSrc, "--content", server + "/" + shipped, "--out", root + "/app"},
                   root + "/pack-app.log") != 0)
        throw std::runtime_error("gameshell-pack app failed: " + ReadText(root + "/pack-app.log"));
}

std::vector<std::string> ReleaseWorld::RunArgs(const std::string& stem, double seconds) const {
    return {kBin + "/gameshell", "run", "--app", root + "/app", "--data", data, "--seconds", std::to_string(seconds),
            "--log", stem + ".log", "--dialog", "cancel"};
}

ReleaseRun ReleaseWorld::Read(const std::string& stem, int exitCode) const {
    ReleaseRun r;
    r.exitCode = exitCode;
    std::istringstream in(ReadText(stem + ".log"));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    r.printed = ReadText(stem + ".out");
    return r;
}

ReleaseRun ReleaseWorld::Run(const std::vector<std::string>& extraArgs, double seconds) {
    // A new stem per run (run1, run2, ...) keeps an earlier run's log from being read as this
    // one's.
    std::string stem = root + "/run" + std::to_string(++runs_);
    std::vector<std::string> args = RunArgs(stem, seconds);
    args.insert(args.end(), {"--fixed-dt", "0.033"});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return Read(stem, RunCommand(args, stem + ".out"));
}

ReleaseRun ReleaseWorld::RunKilledAt(const std::string& needle) {
    std::string stem = root + "/run" + std::to_string(++runs_);
    int pid = Spawn(RunArgs(stem, 60), stem + ".out");
    // Gives up after 600 x 25 ms = 15 s and kills the run anyway; the caller sees from the log
    // whether the text came.
    for (int i = 0; i < 600 && ReadText(stem + ".log").find(needle) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by SIGKILL reads as 128 + 9 = 137. One that had already ended by itself keeps
    // its own exit status.
    return Read(stem, WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

std::map<std::string, std::string> ReleaseWorld::Content() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty map instead of an exception.
    for (auto it = fs::recursive_directory_iterator(contentDir(), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), contentDir()).string()] = ReadText(it->path().string());
    return files;
}

std::string ReleaseWorld::ServerLog() const { return ReadText(root + "/devserver.log"); }
