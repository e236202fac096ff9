// The update flow at the level of GameManager, against the dev content server on loopback:
// unpack, version query, file list, question, download, and the dialogs that end or resume them.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <map>
#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "orvel/Application.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "orvel/Time.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/config/AppConst.h"
#include "shell/config/LaunchOptions.h"
#include "shell/boot/Main.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"
#include "shell/core/IMessage.h"
#include "shell/core/View.h"
#include "shell/platform/SdkProxyScript.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/FileList.h"
#include "shell/update/GameManager.h"
#include "shell/update/PatchList.h"
#include "shell/config/Util.h"
#include "tests/support/EngineLoop.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "tools/gameshell-pack/DeltaBuilder.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "UpdateTestSupport.h"
#include "tests/support/ContentServing.h"

namespace fs = std::filesystem;

namespace {

const std::string kMinimalApp = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";

struct Content {
    std::string name;
    std::string bytes;
    int priority = 0;
    int64_t listedSize = -1;  // -1: the real size
};

std::string ListOf(const std::vector<Content>& files) {
    std::string list = "1.0.0|1.0.0|1.0.0\n";
    for (auto& f : files)
        list += f.name + "|" + Util::md5(f.bytes) + "|" +
                std::to_string(f.listedSize >= 0 ? f.listedSize : int64_t(f.bytes.size())) + "|" + std::to_string(f.priority) + "\n";
    return list;
}

// Records the update messages and progress pairs the progress view would show.
class MessageLog : public View {
public:
    struct Pair {
        int done, total;
        uint64_t frame;
    };
    std::vector<std::string> texts;
    std::vector<Pair> pairs;
    void OnCreate() override { RegisterMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::UPDATE_PROGRESS}); }
    void OnDestroy() override { RemoveMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::UPDATE_PROGRESS}); }
    void OnMessage(IMessage& m) override {
        if (auto* text = std::any_cast<std::string>(&m.Body())) texts.push_back(*text);
        if (auto* pair = std::any_cast<std::pair<int, int>>(&m.Body()))
            pairs.push_back({pair->first, pair->second, orvel::Time::frameCount()});
    }
    bool Has(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Lines come from the download threads too.
        logId_ = orvel::Log::AddListener([this](orvel::LogLevel, std::string_view m) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(m);
        });
        test::WriteFile(dir_ / "www/version.txt", "1");
        server_ = test::ServeContent(dir_ / "www");
    }
    void TearDown() override {
        engine_.reset();
        server_.reset();
        orvel::Log::RemoveListener(logId_);
        if (mounted_) ::umount2(data_.c_str(), MNT_DETACH);
    }

    void Serve(const std::vector<Content>& files) {
        for (auto& f : files) test::WriteFile(dir_ / ("www/1/" + f.name), f.bytes);
        test::WriteFile(dir_ / "www/1/files.txt", ListOf(files));
    }
    void Ship(const std::vector<Content>& files) {
        for (auto& f : files) test::WriteFile(dir_ / ("app/content/" + f.name), f.bytes);
        test::WriteFile(dir_ / "app/content/files.txt", ListOf(files));
    }
    // A data folder on a small file system of its own; false (the test skips) without the right to mount.
    bool SmallDisk(const std::string& size) {
        fs::create_directories(data_);
        mounted_ = ::mount("tmpfs", data_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        return mounted_;
    }

    // A fresh app on the engine with the shell's managers that the flow needs; GameManager starts it.
    void Start(const std::string& dialog, const std::string& clock = "2026-06-01 12:00:00",
               orvel::NetworkReachability network = orvel::NetworkReachability::ReachableViaLocalAreaNetwork) {
        orvel::EngineOptions options = test::UpdateEngine(dir_, platform_);
        options.appPackagePath = kMinimalApp;
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine_ = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine_);
        if (platform_ == orvel::RuntimePlatform::Android) {
            orvel::native::SimulatedDeviceOptions device;
            device.assetsFolder = dir_ / "app/content";
            orvel::native::InstallSimulatedDevice(*engine_, device);
        }
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        ASSERT_NE(ui::Packages::Add("UI/buildin", &Main::LoadUIPackageAsset), nullptr);
        orvel::Application::SetInternetReachability(network);
        LaunchOptions::Get().dialog = dialog;
        LaunchOptions::Get().clock = clock;
        orvel::GameObject::Create("SdkProxy")->AddComponent<SdkProxyScript>();
        messages_ = orvel::GameObject::Create("Messages")->AddComponent<MessageLog>();
        orvel::GameObject::Create("GameManager");
        auto& facade = AppFacade::Instance();
        downloads_ = facade.AddManager<DownloadManager>(ManagerName::DownloadMgr);
        game_ = facade.AddManager<GameManager>(ManagerName::Game);
        // After its creation read the app's configuration; the flow starts on the next frame.
        auto& c = AppConst::Current();
        c.DebugMode = false;
        c.UpdateMode = true;
        c.versionUrl = test::UrlOf(*server_, "/version");
        c.updateUrl = test::UrlOf(*server_, "/$version/");
    }

    bool Logged(const std::string& needle) const { return Find(needle) >= 0; }
    int Find(const std::string& needle, int from = 0) const {
        std::lock_guard lock(logMutex_);
        for (int i = from; i < int(log_.size()); ++i)
            if (log_[i].find(needle) != std::string::npos) return i;
        return -1;
    }
    bool Until(const std::string& needle, double seconds = 20) {
        return test::StepUntil(*engine_, [&] { return Logged(needle); }, seconds);
    }
    // The needles appear in this order.
    void ExpectInOrder(const std::vector<std::string>& needles) const {
        int at = 0;
        for (auto& n : needles) {
            int found = Find(n, at);
            EXPECT_GE(found, 0) << "missing, or out of order: " << n << "\n" << Dump();
            if (found >= 0) at = found + 1;
        }
    }
    std::string Dump() const {
        std::string all;
        std::lock_guard lock(logMutex_);
        for (auto& l : log_) all += "  " + l + "\n";
        return all;
    }
    void ClearLog() {
        std::lock_guard lock(logMutex_);
        log_.clear();
    }
    std::string Data(const std::string& name) const { return data_ + "/gameshell/" + name; }

    test::TempDir dir_;
    std::string data_ = dir_ / "data";
    std::unique_ptr<ContentServer> server_;
    std::unique_ptr<orvel::Engine> engine_;
    DownloadManager* downloads_ = nullptr;
    GameManager* game_ = nullptr;
    MessageLog* messages_ = nullptr;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
    uint64_t logId_ = 0;
    bool mounted_ = false;
    orvel::RuntimePlatform platform_ = orvel::RuntimePlatform::LinuxPlayer;
};

const char* kStarted = "SDK step 4";
const char* kNetworkDialog = "Dialog \"Prompt\": Network error, please check your network! -> ";

TEST_F(UpdateFlow, AFullDiskDuringTheUnpackLeavesNothingShortAndAsksForSpace) {
    if (!SmallDisk("2m")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    std::vector<Content> shipped = {
        {"lua/a.bundle", test::RandomBytes(300000, 1)},
        {"lua64/big.bundle", test::RandomBytes(3 << 20, 2)},  // more than the disk holds
        {"lua64/c.bundle", test::RandomBytes(1000, 3)},
    };
    Ship(shipped);
    Serve(shipped);
    // The desktop copy, and Android's native copy out of the app package.
    for (auto platform : {orvel::RuntimePlatform::LinuxPlayer, orvel::RuntimePlatform::Android}) {
        SCOPED_TRACE(platform == orvel::RuntimePlatform::Android ? "Android" : "desktop");
        engine_.reset();
        fs::remove_all(Data(""));
        ClearLog();
        platform_ = platform;
        Start("cancel");
        ASSERT_TRUE(Until("Not enough storage space to unpack the game's content")) << Dump();
        test::StepFor(*engine_, 0.5);
        EXPECT_FALSE(Logged("SDK step 2.2")) << Dump();
        EXPECT_FALSE(Logged("SDK step 3")) << Dump();
        EXPECT_FALSE(Logged(kStarted)) << Dump();
        EXPECT_EQ(orvel::Prefs::GetString("appVersion"), "");  // the unpack is not taken as done
        // Whatever is under a final name is whole.
        for (auto& f : shipped) {
            if (fs::exists(Data(f.name))) {
                EXPECT_EQ(Util::md5file(Data(f.name)), Util::md5(f.bytes)) << f.name;
            }
        }
        EXPECT_FALSE(fs::exists(Data("lua64/big.bundle")));
        EXPECT_FALSE(fs::exists(Data("lua64/big.bundle.part")));
        EXPECT_FALSE(orvel::Prefs::HasKey(Data("lua64/big.bundle")));
    }
}

TEST_F(UpdateFlow, AnyFailedCopyOutOfTheAndroidPackageEndsTheUnpackWithNothingShortTaken) {
    std::vector<Content> shipped = {{"lua/a.bundle", test::RandomBytes(4000, 1)}, {"lua/b.bundle", test::RandomBytes(4000, 2)}};
    Ship(shipped);
    Serve(shipped);
    platform_ = orvel::RuntimePlatform::Android;
    // How the native copy of b.bundle fails: half of it written, then the error (none: it says it copied).
    const std::pair<const char*, const char*> cases[] = {
        {"write failed: EIO (Input/output error)", "could not be unpacked"},
        {"write failed: EFBIG (File too large)", "could not be unpacked"},
        {"write failed: EDQUOT (Disk quota exceeded)", "Not enough storage space to unpack"},
        {"", "could not be unpacked"},
        {"open failed: EROFS (Read-only file system)", "could not be unpacked"},  // the target, not the asset
    };
    for (auto& [error, dialog] : cases) {
        SCOPED_TRACE(error);
        engine_.reset();
        fs::remove_all(Data(""));
        ClearLog();
        Start("cancel");
        std::string failure = error;
        orvel::native::JavaBridge::Current().SetStaticMethod(
            orvel::native::java::AppUtils, "CopyAssetsFile", [this, failure](const orvel::native::JavaArgs& args) -> orvel::native::JavaValue {
                std::string name = orvel::native::JavaCast<std::string>(args[1]);
                std::string bytes = test::ReadFile(dir_ / ("app/content/" + name));
                bool b = name == "lua/b.bundle";
                if (b && failure.starts_with("open failed"))
                    throw orvel::native::JavaException("java.io.FileNotFoundException", failure);
                if (b) bytes.resize(bytes.size() / 2);
                test::WriteFile(orvel::native::JavaCast<std::string>(args[2]), bytes);
                if (b && !failure.empty()) throw orvel::native::JavaException("java.io.IOException", failure);
                return true;
            });
        ASSERT_TRUE(Until(dialog)) << Dump();
        EXPECT_FALSE(Logged(kStarted)) << Dump();
        EXPECT_EQ(Util::md5file(Data("lua/a.bundle")), Util::md5(shipped[0].bytes));
        EXPECT_FALSE(fs::exists(Data("lua/b.bundle")));
        EXPECT_FALSE(fs::exists(Data("lua/b.bundle.part")));
        EXPECT_FALSE(orvel::Prefs::HasKey(Data("lua/b.bundle")));  // no digest for a file not taken
    }
}

TEST_F(UpdateFlow, ALinkInsideTheDataFolderCannotCarryAWriteOutsideIt) {
    // A linked folder on the way to a listed name, and a listed name that is itself a link.
    for (bool folderLink : {true, false}) {
        std::string name = folderLink ? "lnk/pwn.bin" : "lua/pwn.bin";
        Serve({{"lua/a.bundle", "a"}, {name, "owned"}});
        Ship({{"lua/a.bundle", "a"}});
        fs::remove_all(data_);
        fs::remove_all(dir_ / "outside");
        test::WriteFile(dir_ / "outside/pwn.bin", "kept");
        fs::create_directories(Data("lua"));
        if (folderLink) fs::create_symlink(dir_ / "outside", Data("lnk"));
        else fs::create_symlink(dir_ / "outside/pwn.bin", Data("lua/pwn.bin"));
        engine_.reset();
        ClearLog();
        Start("cancel");
        ASSERT_TRUE(Until(kNetworkDialog)) << Dump();
        EXPECT_TRUE(Logged("outside the data folder")) << name << "\n" << Dump();
        EXPECT_EQ(test::ReadFile(dir_ / "outside/pwn.bin"), "kept") << name;
        EXPECT_FALSE(Logged(kStarted)) << Dump();
    }
}

TEST_F(UpdateFlow, SizesThatCannotBeRealAreABadLine) {
    // Two of the largest 64-bit sizes once summed to a negative total and skipped the question.
    Serve({{"a.bin", "a", 0, 9223372036854775807}, {"b.bin", "b", 0, 9223372036854775807}});
    Ship({});
    Start("cancel", "2026-06-01 12:00:00", orvel::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(Until(kNetworkDialog)) << Dump();
    EXPECT_TRUE(Logged("cannot be real")) << Dump();
    EXPECT_FALSE(Logged("Byte")) << Dump();
}

TEST_F(UpdateFlow, ThreeFailedDownloadsAskAndTryAgainResumesTheQueue) {
    std::vector<Content> files = {{"lua/a.bundle", "a"}, {"lua/b.bundle", "bb"}};
    Serve(files);
    Ship({});
    fs::remove(dir_ / "www/1/lua/b.bundle");  // listed, not there yet: every attempt fails
    Start("none");
    ASSERT_TRUE(Until("\"resource update fail\"")) << Dump();
    ExpectInOrder({"SDK step 3.5", "b.bundle?v=", "b.bundle?v=", "b.bundle?v=", "SDK step 3.6",
                   "MTA event 19 {\"resourceId\":\"resource update fail\",\"status\":\"fail\"}"});
    EXPECT_EQ(downloads_->retryNum, 0);
    EXPECT_TRUE(messages_->Has("Update failed!"));
    EXPECT_FALSE(Logged(kStarted));

    // The file appears on the server; "Try again" gives the queue three new attempts.
    test::WriteFile(dir_ / "www/1/lua/b.bundle", "bb");
    LaunchOptions::Get().dialog = "ok";
    ASSERT_TRUE(Until(kStarted)) << Dump();
    ExpectInOrder({kNetworkDialog + std::string("Try again"), "MTA event 19 {\"resourceId\":\"resource update finish\"", kStarted});
    EXPECT_EQ(Util::md5file(Data("lua/b.bundle")), Util::md5("bb"));
    EXPECT_EQ(downloads_->retryNum, 3);
    EXPECT_TRUE(messages_->Has(" Update completed!"));
}

TEST_F(UpdateFlow, TryAgainAfterAFailedVersionQueryRestartsTheSequence) {
    Serve({{"lua/a.bundle", "a"}});
    Ship({});
    Start("none");
    AppConst::Current().versionUrl += "-missing";
    ASSERT_TRUE(Until("version query")) << Dump();
    AppConst::Current().versionUrl.resize(AppConst::Current().versionUrl.size() - 8);
    LaunchOptions::Get().dialog = "ok";
    ASSERT_TRUE(Until(kStarted)) << Dump();
    // From its first step: the clock rule and step 3 again, then the list.
    ExpectInOrder({"version query", kNetworkDialog + std::string("Try again"), "SDK step 3", "SDK step 3.1", "LoadUpdate---->>>",
                   "SDK step 3.4", kStarted});
}

TEST_F(UpdateFlow, AVersionAnswerLongerThanAVersionFailsTheQueryUnlogged) {
    Serve({{"lua/a.bundle", "a"}});
    Ship({});
    test::WriteFile(dir_ / "www/version.txt", std::string(kMaxVersionBytes + 1, '1'));
    Start("none");
    ASSERT_TRUE(Until("version query")) << Dump();
    EXPECT_TRUE(Logged("failed: the answer is larger than the limit of 4096 bytes")) << Dump();
    EXPECT_FALSE(Logged("LoadUpdate---->>>"));  // the line that would carry the answer
}

TEST_F(UpdateFlow, AClockBeforeTheCutOffSkipsTheUpdate) {
    Serve({{"lua/a.bundle", "a"}});
    Ship({});
    const std::pair<const char*, bool> cases[] = {{"2019-09-23 23:59:58", false}, {"2019-09-23 23:59:59", true}, {"2019-09-24 00:00:00", true}};
    for (auto& [clock, updates] : cases) {
        engine_.reset();
        ClearLog();
        uint64_t before = server_->requestCount();
        Start("cancel", clock);
        ASSERT_TRUE(Until(kStarted)) << clock << "\n" << Dump();
        EXPECT_EQ(server_->requestCount() > before, updates) << clock;
        EXPECT_EQ(Logged("LoadUpdate---->>>"), updates) << clock;
    }
}

TEST_F(UpdateFlow, TwelveMiBAwayFromWifiAreAskedAndOneByteLessIsNot) {
    Ship({});
    const std::pair<int64_t, bool> cases[] = {{12582912, true}, {12582911, false}};
    for (auto& [size, asked] : cases) {
        Serve({{"lua/a.bundle", "a", 0, size}});
        fs::remove_all(data_);
        engine_.reset();
        ClearLog();
        Start("cancel", "2026-06-01 12:00:00", orvel::NetworkReachability::ReachableViaCarrierDataNetwork);
        ASSERT_TRUE(test::StepUntil(*engine_, [&] { return Logged(kStarted) || Logged("SDK step 3.9"); })) << size << "\n" << Dump();
        EXPECT_EQ(Logged("Dialog \"Update\": The game has new content("), asked) << size << "\n" << Dump();
        EXPECT_EQ(Logged("SDK step 3.9"), asked) << size;
        EXPECT_EQ(Logged(kStarted), !asked) << size;
    }
}

TEST_F(UpdateFlow, ADownloadThatDoesNotFitAsksForSpaceBeforeOrWhileDownloading) {
    if (!SmallDisk("20m")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    Ship({});
    // Listed at 5 MiB: with the 16 MiB margin it does not fit, and nothing is fetched.
    Serve({{"lua/a.bundle", "a", 0, 5 << 20}});
    Start("cancel");
    ASSERT_TRUE(Until("Not enough storage space: the update needs ")) << Dump();
    EXPECT_TRUE(Logged(" MB more. Free some space and try again. -> Quit")) << Dump();
    EXPECT_FALSE(Logged("SDK step 3.5")) << Dump();

    // Listed small, but larger than the disk: the write runs out of space on the way.
    Serve({{"lua/a.bundle", test::RandomBytes(24 << 20, 5), 0, 100}});
    engine_.reset();
    ClearLog();
    Start("cancel");
    ASSERT_TRUE(Until("Not enough storage space to save the update. Free some space and try again.", 60)) << Dump();
    EXPECT_TRUE(Logged("not enough space on the device")) << Dump();
    EXPECT_FALSE(fs::exists(Data("lua/a.bundle")));
    EXPECT_FALSE(Logged(kStarted));
}

TEST_F(UpdateFlow, ACheckWithAnEmptyCacheReportsEveryEntryInOrderAndFetchesWhatChanged) {
    // Hashed on worker threads, taken in list order: one message and one pair per entry, the
    // wait after every 257 entries, and the changed files fetched in list order.
    const int kFiles = 600;
    std::vector<Content> shipped, served;
    std::vector<std::string> changed;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = (i < 10 ? "lua/" : "c/" + std::to_string(i % 9) + "/") + std::to_string(i) + ".bundle";
        shipped.push_back({name, test::RandomBytes(size_t(i) * 131, uint32_t(i))});
        served.push_back(shipped.back());
        if (i % 10 == 7) {
            served.back().bytes += "v2";
            changed.push_back(name);
        }
    }
    Ship(shipped);
    Serve(shipped);
    Start("cancel");
    ASSERT_TRUE(Until(kStarted)) << Dump();
    // The same data folder with the digests forgotten, and the server's new content.
    for (auto& f : shipped) orvel::Prefs::DeleteKey(Data(f.name));
    engine_->Step();
    Serve(served);
    engine_.reset();
    ClearLog();
    Start("cancel");
    ASSERT_TRUE(Until(kStarted)) << Dump();

    std::vector<MessageLog::Pair> check;
    for (auto& p : messages_->pairs)
        if (p.total == kFiles) check.push_back(p);
    ASSERT_EQ(check.size(), size_t(kFiles));
    std::map<uint64_t, int> perFrame;
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(check[i].done, i);
        ++perFrame[check[i].frame];
    }
    for (auto& [frame, count] : perFrame) EXPECT_LE(count, 257) << "frame " << frame;
    EXPECT_EQ(std::count(messages_->texts.begin(), messages_->texts.end(), "Check the resources"), kFiles);
    std::vector<std::string> fetched;
    for (auto& f : game_->updateList) fetched.push_back(f.name);
    EXPECT_EQ(fetched, changed);
    for (auto& f : served) EXPECT_EQ(test::ReadFile(Data(f.name)), f.bytes) << f.name;
}

TEST_F(UpdateFlow, ALargeShippedFileIsCopiedWhileTheFramesGoOn) {
    std::vector<Content> shipped = {
        {"lua/a.bundle", test::RandomBytes(1000, 1)},
        {"lua64/big.bundle", test::RandomBytes(24 << 20, 2)},
        {"lua64/c.bundle", test::RandomBytes(1000, 3)},
    };
    Ship(shipped);
    Serve(shipped);
    Start("cancel");
    ASSERT_TRUE(Until(kStarted)) << Dump();
    for (auto& f : shipped) EXPECT_EQ(test::ReadFile(Data(f.name)), f.bytes) << f.name;
    std::vector<uint64_t> unpackFrames;
    for (auto& p : messages_->pairs)
        if (p.total == 3 && unpackFrames.size() < 3) unpackFrames.push_back(p.frame);
    ASSERT_EQ(unpackFrames.size(), 3u);
    // A copy in the frame would be followed at once by the wait after 512 KiB: one frame.
    EXPECT_GE(unpackFrames[2], unpackFrames[1] + 2) << "the big copy held its frame";
}

TEST_F(UpdateFlow, QuittingDuringTheCheckEndsItsWorkers) {
    // A list the check takes at least four frames for (it waits after every 257 entries), with
    // large files among small ones; the app goes away while they are being hashed.
    std::vector<Content> files;
    std::string big = test::RandomBytes(4 << 20, 7);
    for (int i = 0; i < 1000; ++i)
        files.push_back({(i < 10 ? "lua/" : "c/") + std::to_string(i) + ".bundle", i % 250 == 20 ? big : std::to_string(i)});
    Ship(files);
    Serve(files);
    Start("cancel");
    ASSERT_TRUE(Until(kStarted, 60)) << Dump();
    for (int round = 0; round < 3; ++round) {
        for (auto& f : files) orvel::Prefs::DeleteKey(Data(f.name));
        engine_->Step();
        engine_.reset();
        ClearLog();
        Start("cancel");
        ASSERT_TRUE(test::StepUntil(*engine_, [&] { return messages_->Has("Check the resources"); })) << Dump();
        for (int frame = 0; frame < round; ++frame) engine_->Step();
        EXPECT_FALSE(Logged("SDK step 3.4")) << "the check was over before the app quit";
        engine_.reset();  // joins the workers, mid-file or between files
        Start("cancel");  // the app of the next round, not stepped yet
    }
}

}  // namespace

// ---- patches instead of whole files ---------------------------------------------------

// The same flow with "patches" configured, against a server that logs every request.
class PatchedUpdate : public UpdateFlow {
protected:
    void SetUp() override {
        UpdateFlow::SetUp();
        server_ = test::ServeContent(dir_ / "www", true);
    }
    // Puts a patch from `from` to `to` of `name` on the server; `patch` replaces its bytes, `base` its listed base.
    void ServePatch(const std::string& name, const std::string& from, const std::string& to, std::string patch = "",
                    std::string base = "") {
        std::string error;
        if (patch.empty()) {
            ASSERT_TRUE(pack::MakePatch(from, to, patch, error, 1)) << error;
        }
        if (base.empty()) base = Util::md5(from);
        test::WriteFile(dir_ / ("www/1/" + PatchPath(name, base)), patch);
        patches_.push_back({name, base, Util::md5(to), int64_t(patch.size())});
        test::WriteFile(dir_ / "www/1/patches.txt", WritePatchList(patches_));
    }
    void StartPatched(const std::string& dialog, orvel::NetworkReachability network = orvel::NetworkReachability::ReachableViaLocalAreaNetwork) {
        Start(dialog, "2026-06-01 12:00:00", network);
        game_->usePatches = true;
    }
    // The server logs a request once its answer is out, which the client may have seen first.
    bool Requested(const std::string& path) const {
        for (int i = 0; i < 200 && server_->answeredCount() < server_->requestCount(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Logged("GET /1/" + path + "?v=");
    }

    std::vector<PatchEntry> patches_;
};

TEST_F(PatchedUpdate, AChangedFileComesAsAPatchAndTheRestAsAlways) {
    std::string a1 = test::RandomBytes(200000, 1), a2 = a1;
    a2.replace(100000, 12, "one function");
    Ship({{"lua/a.bundle", a1}, {"lua/b.bundle", "b1"}});
    Serve({{"lua/a.bundle", a2}, {"lua/b.bundle", "b2"}, {"lua/c.bundle", "c"}});
    ServePatch("lua/a.bundle", a1, a2);
    StartPatched("none");
    ASSERT_TRUE(Until(kStarted)) << Dump();
    EXPECT_EQ(test::ReadFile(Data("lua/a.bundle")), a2);
    EXPECT_EQ(test::ReadFile(Data("lua/b.bundle")), "b2");
    EXPECT_EQ(test::ReadFile(Data("lua/c.bundle")), "c");
    EXPECT_TRUE(Requested("patches.txt")) << Dump();
    EXPECT_TRUE(Requested(PatchPath("lua/a.bundle", Util::md5(a1)))) << Dump();
    EXPECT_FALSE(Requested("lua/a.bundle")) << Dump();  // never whole
    EXPECT_TRUE(Requested("lua/b.bundle"));
    EXPECT_TRUE(Logged("patched lua/a.bundle"));
    EXPECT_FALSE(fs::exists(Data("lua/a.bundle.patch")));
    EXPECT_FALSE(fs::exists(Data("lua/a.bundle.patched")));
    EXPECT_TRUE(messages_->Has(" Update completed!"));

    // The next start finds everything current: no list of patches is asked for.
    engine_.reset();
    ClearLog();
    StartPatched("none");
    ASSERT_TRUE(Until(kStarted)) << Dump();
    EXPECT_FALSE(Requested("patches.txt")) << Dump();
}

TEST_F(PatchedUpdate, APatchThatDoesNotWorkOutFallsBackToTheWholeFile) {
    // `other` shares a1's bytes at other places: a patch from it reads the wrong ones from a1.
    std::string a1 = test::RandomBytes(100000, 2), a2 = a1, other = a1 + "three";
    a2.replace(5000, 4, "edit");
    std::string good, fromOther, error;
    ASSERT_TRUE(pack::MakePatch(a1, a2, good, error, 1)) << error;
    ASSERT_TRUE(pack::MakePatch(other, a2, fromOther, error, 1)) << error;
    std::string corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x10;
    struct Case {
        const char* what;
        std::string patch, base;
        bool fetched;  // the patch is downloaded (and then given up)
    };
    const Case cases[] = {
        {"a corrupt patch", corrupt, "", true},
        {"a patch made from other bytes than it names", fromOther, "", true},
        {"a patch missing on the server", "", "", true},
        {"a patch from another base than the local copy", good, Util::md5(other), false},
    };
    for (const Case& c : cases) {
        fs::remove_all(data_);
        fs::remove_all(dir_ / "www");
        patches_.clear();
        engine_.reset();
        ClearLog();
        test::WriteFile(dir_ / "www/version.txt", "1");
        Ship({{"lua/a.bundle", a1}});
        Serve({{"lua/a.bundle", a2}});
        ServePatch("lua/a.bundle", a1, a2, c.patch.empty() ? good : c.patch, c.base);
        if (c.patch.empty()) fs::remove(dir_ / ("www/1/" + PatchPath("lua/a.bundle", Util::md5(a1))));
        StartPatched("none");
        ASSERT_TRUE(Until(kStarted)) << c.what << "\n" << Dump();
        EXPECT_EQ(test::ReadFile(Data("lua/a.bundle")), a2) << c.what;
        EXPECT_TRUE(Requested("lua/a.bundle")) << c.what << "\n" << Dump();
        EXPECT_EQ(Logged("downloading the whole file"), c.fetched) << c.what << "\n" << Dump();
        EXPECT_FALSE(Logged("SDK step 3.6")) << c.what;
        EXPECT_FALSE(fs::exists(Data("lua/a.bundle.patch"))) << c.what;
        EXPECT_FALSE(fs::exists(Data("lua/a.bundle.patched"))) << c.what;
    }
}

TEST_F(PatchedUpdate, TheQuestionAwayFromWifiCountsTheBytesThatWillBeFetched) {
    // 12.5 MiB changed by a few bytes: whole, it is asked about; as a patch, it is not.
    std::string a1 = test::RandomBytes(12 << 20, 4) + std::string(1 << 19, 'x'), a2 = a1;
    a2.replace(3 << 20, 5, "patch");
    for (bool patches : {false, true}) {
        fs::remove_all(data_);
        engine_.reset();
        ClearLog();
        Ship({{"lua/a.bundle", a1}});
        Serve({{"lua/a.bundle", a2}});
        if (patches_.empty()) ServePatch("lua/a.bundle", a1, a2);
        StartPatched("cancel", orvel::NetworkReachability::ReachableViaCarrierDataNetwork);
        game_->usePatches = patches;
        ASSERT_TRUE(test::StepUntil(*engine_, [&] { return Logged(kStarted) || Logged("SDK step 3.9"); })) << Dump();
        EXPECT_EQ(Logged("Dialog \"Update\": The game has new content(12.50M), update now?"), !patches) << patches << "\n" << Dump();
        EXPECT_EQ(Logged(kStarted), patches) << Dump();
        // Unconfigured, the wire is as it always was: no patch list is asked for.
        EXPECT_EQ(Requested("patches.txt"), patches) << Dump();
        if (patches) {
            EXPECT_EQ(test::ReadFile(Data("lua/a.bundle")), a2);
        }
    }
}

TEST_F(PatchedUpdate, TheSecondPackageHeldBackComesAsAPatchWhenItsDownloadRuns) {
    // A second-package file from an earlier version is in the data folder (an earlier download).
    std::string m1 = test::RandomBytes(150000, 5), m2 = m1;
    m2.replace(70000, 5, "music");
    Ship({{"lua/a.bundle", "a"}, {"2/music.bundle", m1, 2}});
    Serve({{"lua/a.bundle", "a"}, {"2/music.bundle", m2, 2}});
    ServePatch("2/music.bundle", m1, m2);
    StartPatched("none");
    game_->isAll = true;
    orvel::Prefs::SetInt("secoundPak", 0);
    ASSERT_TRUE(Until(kStarted)) << Dump();
    EXPECT_EQ(test::ReadFile(Data("2/music.bundle")), m1);  // held back: not fetched at the start
    EXPECT_TRUE(Requested("patches.txt")) << Dump();

    bool done = false, ok = false;
    DownloadManager::Hooks().onDownload = [&](bool isSucc) { done = true, ok = isSucc; };
    DownloadManager::Hooks().onProgress = [](int64_t, int64_t, int, int) {};
    downloads_->DownloadAssets(2);
    ASSERT_TRUE(test::StepUntil(*engine_, [&] { return done; })) << Dump();
    EXPECT_TRUE(ok);
    EXPECT_EQ(test::ReadFile(Data("2/music.bundle")), m2);
    EXPECT_TRUE(Requested(PatchPath("2/music.bundle", Util::md5(m1)))) << Dump();
    EXPECT_FALSE(Requested("2/music.bundle")) << Dump();
}
