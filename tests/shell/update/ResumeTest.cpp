// The download queue resumes a partial download after a cut (a killed process, a new start) with
// a range request guarded by If-Range, and starts over when the server's file changed meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "orvel/GameObject.h"
#include "shell/config/Util.h"
#include "shell/update/DownloadManager.h"
#include "tests/support/EngineLoop.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "UpdateTestSupport.h"
#include "tests/support/ContentServing.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRate = 4u << 20;  // bytes per second from the server

orvel::EngineOptions EngineIn(const std::string& dir) {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    o.app.platform = orvel::RuntimePlatform::LinuxPlayer;
    o.app.persistentDataPath = dir + "/data";
    return o;
}

ResFileInfo EntryFor(const std::string& url, const std::string& dir, const std::string& bytes) {
    ResFileInfo f;
    f.name = "big.bin";
    f.md5 = Util::md5(bytes);
    f.size = int64_t(bytes.size());
    f.fileUrl = url;
    f.localfile = dir + "/data/gameshell/big.bin";
    return f;
}

// Downloads one file with a fresh engine; returns whether it completed. With `cutAfter`, the engine
// is torn down once the partial file holds that many bytes (the state a killed process leaves).
bool Download(const std::string& dir, const ResFileInfo& f, uint64_t cutAfter = 0) {
    orvel::Engine engine(EngineIn(dir));
    auto* manager = orvel::GameObject::Create("GameManager")->AddComponent<DownloadManager>();
    std::optional<bool> outcome;
    manager->DownloadFile(f, [&](bool ok) { outcome = ok; }, nullptr);
    std::string part = f.localfile + DownloadManager::kPartSuffix;
    return test::StepUntil(engine, [&] {
        std::error_code ec;
        if (cutAfter && fs::file_size(part, ec) >= cutAfter && !ec) return true;
        return outcome.has_value();
    }, 60) && outcome.value_or(false);
}

class ResumedDownload : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = test::RandomBytes(2u << 20, 41);
        test::WriteFile(dir_ / "www/big.bin", bytes_);
        ContentServerOptions o;
        o.root = dir_ / "www";
        o.rateBytesPerSecond = kRate;
        server_ = test::ServeContent(o);
    }
    std::string Url() const { return test::UrlOf(*server_, "/big.bin"); }

    test::TempDir dir_;
    std::string bytes_;
    std::unique_ptr<ContentServer> server_;
};

TEST_F(ResumedDownload, ContinuesTheSameVersionAndStartsOverWhenTheServerFileChanged) {
    for (bool changed : {false, true}) {
        fs::remove_all(dir_ / "data");
        test::WriteFile(dir_ / "www/big.bin", bytes_);
        ResFileInfo f = EntryFor(Url(), dir_.path(), bytes_);
        ASSERT_FALSE(Download(dir_.path(), f, 600000)) << "the first attempt was to be cut";
        std::string want = bytes_;
        if (changed) {
            // Same size, new bytes and time: only the validator tells the versions apart.
            want = test::RandomBytes(bytes_.size(), 42);
            test::WriteFile(dir_ / "www/big.bin", want);
            fs::last_write_time(dir_ / "www/big.bin", fs::file_time_type::clock::now() + std::chrono::hours(1));
            f = EntryFor(Url(), dir_.path(), want);
        }
        uint64_t before = server_->bodyBytesSent();
        ASSERT_TRUE(Download(dir_.path(), f)) << changed;
        EXPECT_EQ(server_->lastRange().rfind("bytes=", 0), 0u) << changed << ": the second attempt asked for a range";
        EXPECT_NE(server_->lastRange(), "bytes=0-") << changed;
        uint64_t sent = server_->bodyBytesSent() - before;
        if (changed) EXPECT_GE(sent, want.size());  // all of the new version (and the tail of the cut one)
        else EXPECT_LT(sent, want.size() - 500000);  // only the rest
        EXPECT_TRUE(test::ReadFile(f.localfile) == want) << changed;
        EXPECT_FALSE(fs::exists(f.localfile + DownloadManager::kPartSuffix));
    }
}

// The child of the kill loop: downloads the file named by the environment, then exits 0.
TEST(ResumeChild, DISABLED_DownloadsOneFile) {
    const char* dir = std::getenv("GAMESHELL_RESUME_DIR");
    const char* url = std::getenv("GAMESHELL_RESUME_URL");
    if (!dir || !url) GTEST_SKIP() << "run by the kill loop";
    ResFileInfo f = EntryFor(url, dir, test::ReadFile(std::string(dir) + "/www/big.bin"));
    ASSERT_TRUE(Download(dir, f));
}

TEST_F(ResumedDownload, AKillLoopStillFinishesAndFetchesTheFileAboutOnce) {
    setenv("GAMESHELL_RESUME_DIR", dir_.path().c_str(), 1);
    setenv("GAMESHELL_RESUME_URL", Url().c_str(), 1);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=ResumeChild.DISABLED_DownloadsOneFile";
    char* argv[] = {self.data(), filter.data(), const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    std::string part = dir_ / "data/gameshell/big.bin.download";
    int kills = 0, exitCode = -1;
    for (int attempt = 0; attempt < 60 && exitCode != 0; ++attempt) {
        std::error_code ec;
        uint64_t start = fs::file_size(part, ec);
        if (ec) start = 0;
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
        // Killed once another slice of the file arrived: mid-transfer, wherever the frame is.
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            uint64_t now = fs::file_size(part, ec);
            if (!ec && now >= start + 150000) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ++kills;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    unsetenv("GAMESHELL_RESUME_DIR");
    unsetenv("GAMESHELL_RESUME_URL");
    EXPECT_EQ(exitCode, 0) << "after " << kills << " kills";
    EXPECT_GE(kills, 5);
    EXPECT_TRUE(test::ReadFile(dir_ / "data/gameshell/big.bin") == bytes_);
    // Each attempt took up where the last one was cut. What was in the socket buffers at each kill
    // is sent twice; starting over would have sent the growing prefix again every time (7x here).
    EXPECT_LT(server_->bodyBytesSent(), bytes_.size() * 5 / 2) << kills << " kills";
}

}  // namespace
