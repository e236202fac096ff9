#pragma once
// The demo game in a scratch folder, as the benchmarks that launch the real binaries use it: its
// sources copied, the real dev servers started on free ports, the game port and the content
// server's address written in, content and app package built by the real gameshell-pack.
//
//   bench::DemoScratch demo(bin, source, "gameshell-startup");
//   demo.Prepare([](const fs::path& src) { /* change the scripts or assets before packing */ });
//   ... demo.root() / "app" ...
//
// The servers are stopped and the folder removed with the object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/Process.h"

namespace bench {

class DemoScratch {
public:
    static constexpr const char* kVersion = "3";  // the content version the server answers

    DemoScratch(std::filesystem::path bin, std::filesystem::path source, const std::string& name)
        : bin_(std::move(bin)), source_(std::move(source)), root_(TempDir() / (name + "-" + std::to_string(getpid()))) {}

    ~DemoScratch() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    DemoScratch(const DemoScratch&) = delete;
    DemoScratch& operator=(const DemoScratch&) = delete;

    // With the media `make demo` makes (scripts/demo): the second package's music and the voice
    // chat line the game server sends, so that a client costs what the demo's client costs.
    void WithMedia() { media_ = true; }

    // Builds everything; `beforePack` may change the copied sources (root()/src) first.
    void Prepare(const std::function<void(const std::filesystem::path& src)>& beforePack = {}) {
        namespace fs = std::filesystem;
        using namespace process;
        fs::remove_all(root_);
        fs::create_directories(root_ / "server");
        fs::copy(source_ / "examples/demo/src", root_ / "src", fs::copy_options::recursive);
        fs::copy(source_ / "examples/demo/app", root_ / "app-src", fs::copy_options::recursive);
        if (media_) {
            fs::create_directories(root_ / "src/assets/2/sound/bgm");
            fs::create_directories(root_ / "server/voice");
            MakeAudio(root_ / "src/assets/2/sound/bgm/Theme.wav", 24);
            MakeAudio(root_ / "server/voice/hello.wav", 3);
        }
        StartServers();
        WriteFile(root_ / "src/lua/Config/DemoServer.lua",
                  "DemoServer = { host = \"127.0.0.1\", port = " + std::to_string(gamePort_) + " }\n");
        for (const char* config : {"plantformConfig", "bugReportConfig"}) {
            fs::path file = root_ / "app-src/resources" / (std::string(config) + ".json");
            WriteFile(file, ReplaceAll(ReadFile(file), "@HTTP@", "http://127.0.0.1:" + std::to_string(httpPort_)));
        }
        if (beforePack) beforePack(root_ / "src");
        Pack({"content", "--src", (root_ / "src").string(), "--out", content().string()});
        Pack({"app", "--src", (root_ / "app-src").string(), "--content", content().string(), "--out", (root_ / "app").string()});
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path content() const { return root_ / "server" / kVersion; }
    const std::filesystem::path& bin() const { return bin_; }

    // Runs argv to its end with its output in `outFile`; its exit status (128 + signal when killed).
    static int RunToEnd(const std::vector<std::string>& argv, const std::filesystem::path& outFile) {
        pid_t pid = process::Spawn(argv, outFile);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    void StartServers() {
        using namespace process;
        std::vector<std::string> args = {(bin_ / "gameshell-devserver").string(), "--content", (root_ / "server").string(),
                                         "--version-text", kVersion, "--http-port", "0", "--game-port", "0", "--ready-file",
                                         (root_ / "ready").string()};
        if (media_) {
            // The voice clip's address needs the HTTP port, which is known once the server runs:
            // take a free port first.
            int port = FreePort();
            args[6] = std::to_string(port);
            args.insert(args.end(), {"--voice-url", "http://127.0.0.1:" + std::to_string(port) + "/voice/hello.wav"});
        }
        server_ = Spawn(args, root_ / "devserver.log");
        for (int i = 0; i < 400 && !(httpPort_ && gamePort_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::string ready = ReadFile(root_ / "ready");
            httpPort_ = PortOf(ready, "http_port");
            gamePort_ = PortOf(ready, "game_port");
        }
        if (!httpPort_ || !gamePort_) throw std::runtime_error("the dev servers did not start: " + ReadFile(root_ / "devserver.log"));
    }

    void Pack(std::vector<std::string> args) {
        args.insert(args.begin(), (bin_ / "gameshell-pack").string());
        std::filesystem::path log = root_ / ("pack-" + args[1] + ".log");
        if (RunToEnd(args, log) != 0) throw std::runtime_error("gameshell-pack " + args[1] + " failed: " + process::ReadFile(log));
    }

    void MakeAudio(const std::filesystem::path& out, int seconds) {
        std::filesystem::path log = root_ / "make-audio.log";
        if (RunToEnd({"/usr/bin/python3", (source_ / "scripts/make-demo-audio").string(), out.string(), std::to_string(seconds)}, log) != 0)
            throw std::runtime_error("scripts/make-demo-audio failed: " + process::ReadFile(log));
    }

    static int FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        int port = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0) close(fd);
        if (!port) throw std::runtime_error("no free port for the dev server");
        return port;
    }

    std::filesystem::path bin_, source_, root_;
    bool media_ = false;
    pid_t server_ = -1;
    int httpPort_ = 0, gamePort_ = 0;
};

}  // namespace bench
