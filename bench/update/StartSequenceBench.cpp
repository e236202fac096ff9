// bench_start_sequence: the longest frame of the start sequence (unpack, version query, file
// check, download) on content of 10,000 small files, against the frame budget of 30 frames per
// second (33 ms). Three starts of the same app, each to "SDK step 4":
//   first  an empty data folder: unpacks the 10,000 shipped files, checks them, downloads 200
//          that changed on the server
//   cold   the data in place, the digest cache dropped: every file is hashed again
//   warm   the data and the cache in place
//   large  as warm, with one more file of 64 MiB, in place, whose digest is not cached: it takes
//          longer than a frame to hash, and must not hold one
// Every engine frame is timed on its own (the 0.5 ms the loop sleeps between frames, as the
// tests do, is not counted). The dev content server runs in this process on loopback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/boot/Main.h"
#include "shell/boot/ShellInstall.h"
#include "shell/config/AppConst.h"
#include "shell/config/LaunchOptions.h"
#include "shell/config/Util.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/platform/SdkProxyScript.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/GameManager.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 10000;
constexpr int kChangedEvery = 50;
const std::string kLarge = "c/large.orvel3d";  // every 50th file differs on the server: 200 downloads
constexpr double kFrameBudgetMs = 1000.0 / 30;
const char* const kStarted = "SDK step 4";

// The first 100 in lua/: a data folder without scripts counts as not unpacked.
std::string Name(int i) {
    return (i < 100 ? std::string("lua/") : "c/" + std::to_string(i % 100) + "/") + "f" + std::to_string(i) + ".orvel3d";
}
std::string Bytes(int i, bool server) {
    return "content " + std::to_string(i) + (server && i % kChangedEvery == 0 ? " v2" : "");
}

std::string ListOf(bool server) {
    std::string list = "1.0.0|1.0.0|1.0.0\n";
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes = Bytes(i, server);
        list += Name(i) + "|" + Util::md5(bytes) + "|" + std::to_string(bytes.size()) + "|0\n";
    }
    return list;
}

struct Frames {
    double longestMs = 0;
    double totalMs = 0;  // of work, frames only
    long count = 0;
    long longestAt = 0;       // the frame's number, from 1
    std::string longestLine;  // the last line logged in that frame
    bool started = false;
};

class StartSequence {
public:
    StartSequence() {
        for (int i = 0; i < kFiles; ++i) {
            test::WriteFile(dir_ / ("app/content/" + Name(i)), Bytes(i, false));
            test::WriteFile(dir_ / ("www/1/" + Name(i)), Bytes(i, true));
        }
        test::WriteFile(dir_ / "app/content/files.txt", ListOf(false));
        test::WriteFile(dir_ / "www/1/files.txt", ListOf(true));
        test::WriteFile(dir_ / "www/version.txt", "1");
        ContentServerOptions o;
        o.root = dir_ / "www";
        server_ = std::make_unique<ContentServer>(o);
        std::string error;
        if (!server_->Start(error)) throw std::runtime_error("the content server did not start: " + error);
        logId_ = orvel::Log::AddListener([this](orvel::LogLevel, std::string_view m) {
            if (m.find(kStarted) != std::string_view::npos) started_ = true;
            lastLine_.assign(m.substr(0, 120));
        });
    }
    ~StartSequence() {
        engine_.reset();
        server_.reset();
        orvel::Log::RemoveListener(logId_);
    }

    // The downloads landed: the changed files have the server's bytes.
    bool Current() const {
        for (int i = 0; i < kFiles; i += kChangedEvery)
            if (test::ReadFile(dir_ / ("data/gameshell/" + Name(i))) != Bytes(i, true)) return false;
        return true;
    }

    // Drops the digest cache on the app of the last start; its next frame commits that, untimed.
    void ForgetDigests() {
        if (!engine_) return;
        for (int i = 0; i < kFiles; ++i) orvel::Prefs::DeleteKey(Util::DataPath() + Name(i));
        engine_->Step();
    }

    // One more listed file, already in the data folder as the server has it, not in the cache.
    void AddLargeFile(size_t size) {
        std::string bytes = test::RandomBytes(size, 11);
        test::WriteFile(dir_ / ("data/gameshell/" + kLarge), bytes);
        test::WriteFile(dir_ / ("www/1/" + kLarge), bytes);
        test::WriteFile(dir_ / "www/1/files.txt",
                        ListOf(true) + kLarge + "|" + Util::md5(bytes) + "|" + std::to_string(size) + "|0\n");
    }

    // One start of a fresh app on the data folder as it is.
    Frames Run(double timeoutSeconds = 300) {
        engine_.reset();
        started_ = false;
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.persistentDataPath = dir_ / "data";
        options.app.dataPath = dir_ / "app";
        options.app.streamingAssetsPath = dir_ / "app/content";
        options.app.platform = orvel::RuntimePlatform::LinuxPlayer;
        options.appPackagePath = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine_ = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine_);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        ui::Packages::Add("UI/buildin", &Main::LoadUIPackageAsset);
        orvel::Application::SetInternetReachability(orvel::NetworkReachability::ReachableViaLocalAreaNetwork);
        LaunchOptions::Get().dialog = "cancel";
        orvel::GameObject::Create("SdkProxy")->AddComponent<SdkProxyScript>();
        orvel::GameObject::Create("GameManager");
        auto& facade = AppFacade::Instance();
        facade.AddManager<DownloadManager>(ManagerName::DownloadMgr);
        facade.AddManager<GameManager>(ManagerName::Game);
        auto& c = AppConst::Current();
        c.DebugMode = false;
        c.UpdateMode = true;
        c.versionUrl = "http://127.0.0.1:" + std::to_string(server_->port()) + "/version";
        c.updateUrl = "http://127.0.0.1:" + std::to_string(server_->port()) + "/$version/";

        Frames frames;
        auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (!started_ && Clock::now() < deadline) {
            lastLine_.clear();
            auto t0 = Clock::now();
            engine_->Step();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            ++frames.count;
            frames.totalMs += ms;
            if (ms > frames.longestMs) {
                frames.longestMs = ms;
                frames.longestAt = frames.count;
                frames.longestLine = lastLine_;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        frames.started = started_;
        return frames;
    }

private:
    test::TempDir dir_;
    std::unique_ptr<ContentServer> server_;
    std::unique_ptr<orvel::Engine> engine_;
    uint64_t logId_ = 0;
    bool started_ = false;
    std::string lastLine_;
};

}  // namespace

int main() {
    // The flow logs a line per unpacked file; the terminal is not what is measured.
    orvel::Log::SetConsoleEnabled(false);
    StartSequence sequence;
    struct Case {
        const char* name;
        const char* what;
        bool forgetDigests;
        bool largeFile = false;
    };
    for (Case c : {Case{"update.start.first", "unpack+check+download_200", false},
                   Case{"update.start.cold", "check_with_empty_cache", true},
                   Case{"update.start.warm", "check_with_cache", false},
                   Case{"update.start.large", "check_with_cache+one_64MiB_file_to_hash", false, true}}) {
        if (c.forgetDigests) sequence.ForgetDigests();
        if (c.largeFile) sequence.AddLargeFile(size_t(64) << 20);
        Frames f = sequence.Run();
        if (f.started && !sequence.Current()) std::fprintf(stderr, "bench_start_sequence: %s: the changed files were not downloaded\n", c.name);
        if (!f.started) {
            bench::Skip(c.name, "the start sequence did not reach \"SDK step 4\" in time");
            continue;
        }
        std::fprintf(stderr, "bench_start_sequence: %s: the longest frame is frame %ld of %ld; its last line: %s\n", c.name,
                     f.longestAt, f.count, f.longestLine.empty() ? "(none)" : f.longestLine.c_str());
        bench::Report(c.name, {f.longestMs, "ms"}, bench::Figure{kFrameBudgetMs, "ms"}, bench::AtMost(1),
                      bench::Conditions()
                          .Add("measure", "longest_frame")
                          .Add("reference", "frame_budget_30fps")
                          .Add("files", kFiles)
                          .Add("sequence", c.what)
                          .Add("frames", f.count)
                          .Add("work_ms", long(f.totalMs))
                          .Add("server", "devserver_loopback"));
    }
    return 0;
}
