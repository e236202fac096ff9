/*
 * Drives the download manager's queue against a content server in a temporary folder. A test
 * describes files with Entry, hands them over through Start and steps the engine until enough
 * batch outcomes have arrived, then compares the local files, the server's request count and the
 * manager's state. A file that keeps failing is tried three times, after which the batch ends with
 * false and the file stays queued for ReTry. Outcomes and request counts therefore add up over a
 * test and are not reset between batches. Some tests plant links, mount a small file system or
 * destroy the manager mid-transfer.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/update/DownloadManager.h"
#include "shell/config/Util.h"
#include "tests/support/EngineLoop.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "UpdateTestSupport.h"
#include "tests/support/ContentServing.h"

namespace fs = std::filesystem;

namespace {

// A content server with a few files, a fresh engine and a download manager on "GameManager".
class DownloadQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Sizes (200000, 201000, 202000, 203000) and seeds differ, so a file stored under
        // another's name fails the comparison.
        for (int i = 0; i < 4; ++i) content_.push_back(test::RandomBytes(200000 + i * 1000, 20 + i));
        for (int i = 0; i < 4; ++i) test::WriteFile(dir_ / ("www/v1/f" + std::to_string(i) + ".bin"), content_[i]);
        server_ = test::ServeContent(dir_ / "www");
        engine_ = std::make_unique<orvel::Engine>(test::UpdateEngine(dir_));
        // The game object owns the component; this plain pointer is dead once the object or the
        // engine is gone.
        manager_ = orvel::GameObject::Create("GameManager")->AddComponent<DownloadManager>();
    }
    void TearDown() override {
        // The engine, and the manager with it, ends before the server its transfers talk to.
        engine_.reset();
        server_.reset();
    }

    // Describes file i as it is served, with digest and size taken from the bytes in memory. Tests
    // change single fields of the copy to make a larger, misnamed or otherwise special entry. The
    // server must be running, since the address comes from it.
    ResFileInfo Entry(int i) const {
        ResFileInfo f;
        f.name = "f" + std::to_string(i) + ".bin";
        f.md5 = Util::md5(content_[i]);
        f.size = int64_t(content_[i].size());
        f.fileUrl = test::UrlOf(*server_, "/v1/") + f.name + "?v=1";
        f.localfile = Local(i);
        return f;
    }
    std::string Local(int i) const { return dir_ / ("data/gameshell/f" + std::to_string(i) + ".bin"); }

    // Starts a batch whose callbacks count into the test's counters.
    void Start(const std::vector<ResFileInfo>& files) {
        manager_->DownloadFile(
            files, [this](bool ok) { outcomes_.push_back(ok); },
            [this](int64_t loaded, int64_t total, int done, int count) {
                // Only the latest figures are kept, but the two bounds below are checked on each
                // report.
                ++progressCalls_;
                lastLoaded_ = loaded;
                lastTotal_ = total;
                EXPECT_LE(loaded, total);
                EXPECT_LE(done, count);
            });
    }
    // n counts from the start of the test, not from the last batch. More than n also ends the
    // wait, so a test that wants exactly n steps on a little and compares the whole vector.
    bool WaitOutcomes(size_t n) { return test::StepUntil(*engine_, [&] { return outcomes_.size() >= n; }); }

    test::TempDir dir_;
    std::vector<std::string> content_;
    std::unique_ptr<ContentServer> server_;
    std::unique_ptr<orvel::Engine> engine_;
    DownloadManager* manager_ = nullptr;
    std::vector<bool> outcomes_;
    int progressCalls_ = 0;
    int64_t lastLoaded_ = 0, lastTotal_ = 0;
};

TEST_F(DownloadQueue, FetchesChangedAndMissingFilesAndSkipsCurrentOnes) {
    test::WriteFile(Local(0), content_[0]);      // current
    test::WriteFile(Local(1), "an older version");  // changed
    // 2 and 3 are missing
    Start({Entry(0), Entry(1), Entry(2), Entry(3)});
    // Known as soon as Start returns, without a frame in between: of four entries the current one
    // is dropped and three are left to fetch.
    EXPECT_EQ(manager_->totalNum(), 3);
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.1);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});  // exactly once
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(test::ReadFile(Local(i)) == content_[i]) << i;
    // One request per fetched file; the current one costs none.
    EXPECT_EQ(server_->requestCount(), 3u);
    EXPECT_GT(progressCalls_, 0);
    // The total covers only what is fetched: 201000 + 202000 + 203000 = 606000, without the 200000
    // of the current file.
    EXPECT_EQ(lastTotal_, Entry(1).size + Entry(2).size + Entry(3).size);
    EXPECT_FALSE(manager_->IsDownloading());
    EXPECT_EQ(manager_->completedFiles().size(), 3u);
    // Verified digests go to the cache, so the next check reads no file.
    EXPECT_EQ(orvel::Prefs::GetString(Local(2)).substr(0, 33), Entry(2).md5 + "|");
    // The temporary file has to become the final one or go away; none may stay beside it.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(Local(i) + DownloadManager::kPartSuffix));
}

TEST_F(DownloadQueue, NothingToFetchStillEndsTheBatchOnce) {
    for (int i = 0; i < 2; ++i) test::WriteFile(Local(i), content_[i]);
    Start({Entry(0), Entry(1)});
    EXPECT_TRUE(outcomes_.empty());  // callbacks only from the per-frame update
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.05);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    EXPECT_EQ(server_->requestCount(), 0u);
    // With no bytes to load there is no progress report, only the outcome.
    EXPECT_EQ(progressCalls_, 0);

    // The single-file form too.
    manager_->DownloadFile(Entry(0), [this](bool ok) { outcomes_.push_back(ok); }, nullptr);
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<bool>{true, true}));
}

TEST_F(DownloadQueue, ThreeFailuresEndTheBatchAndReTryResumes) {
    // The attempts the queue tries again are warnings that name the attempt; the last is the error.
    std::mutex mutex;
    // Guarded by the mutex, as a log listener may be called from a thread other than the test's.
    std::vector<std::pair<orvel::LogLevel, std::string>> lines;
    uint64_t listener = orvel::Log::AddListener([&](orvel::LogLevel level, std::string_view message) {
        std::lock_guard lock(mutex);
        // Keeps the manager's own warnings and errors; other sources and plain information would
        // upset the count below.
        if (message.find("DownloadManager: ") == 0 && level != orvel::LogLevel::Info) lines.emplace_back(level, std::string(message));
    });
    server_->SetMisbehave("error500");
    Start({Entry(0)});
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.1);
    // Removed before the lines are read without the lock, and before the locals the listener
    // refers to go out of scope.
    orvel::Log::RemoveListener(listener);
    ASSERT_EQ(lines.size(), 3u);
    // Attempts 1 and 2 are warnings with their number; the third ends the batch and is checked
    // separately as the error.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].first, orvel::LogLevel::Warning) << lines[i].second;
        EXPECT_NE(lines[i].second.find("failed: HTTP 500"), std::string::npos) << lines[i].second;
        EXPECT_NE(lines[i].second.find("(attempt " + std::to_string(i + 1) + " of 3; trying again)"), std::string::npos)
            << lines[i].second;
    }
    EXPECT_EQ(lines[2].first, orvel::LogLevel::Error);
    EXPECT_EQ(lines[2].second, "DownloadManager: " + Entry(0).fileUrl + " failed: HTTP 500") << "the final text as it was";
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_EQ(server_->requestCount(), 3u);
    // ReTry below depends on this: it is given no list and works from what is still queued.
    EXPECT_EQ(manager_->queuedCount(), 1u);  // the failed file stays queued
    EXPECT_EQ(manager_->lastFailKind(), DownloadManager::FailKind::Http);
    EXPECT_FALSE(fs::exists(Local(0)));

    // Still failing: three more attempts, one more outcome.
    manager_->ReTry();
    ASSERT_TRUE(WaitOutcomes(2));
    // The server's count runs on: 3 from the first round + 3 from this one. The retry gets a full
    // set of attempts again.
    EXPECT_EQ(server_->requestCount(), 6u);

    server_->SetMisbehave("");
    manager_->ReTry();
    ASSERT_TRUE(WaitOutcomes(3));
    test::StepFor(*engine_, 0.1);
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(test::ReadFile(Local(0)) == content_[0]);
}

TEST_F(DownloadQueue, APartialFileKeptAfterAFullDiskIsResumedOnceThereIsSpace) {
    // The data folder on a file system of its own, too small for the file.
    std::string data = dir_ / "data/gameshell";
    // The mount point has to exist before anything can be mounted on it.
    fs::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    // Unmounts however the test is left, also after a failed ASSERT. As a local it is destroyed
    // before the fixture's temporary folder, which could not be removed with a mount still in it.
    // MNT_DETACH works even if a file there is still open.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{data};
    // 3 MiB (3145728 bytes) against a file system of 1 MiB, so the disk fills up partway through.
    std::string big = test::RandomBytes(3 << 20, 7);
    test::WriteFile(dir_ / "www/v1/big.bin", big);
    ResFileInfo f = Entry(0);
    f.name = "big.bin";
    f.md5 = Util::md5(big);
    f.size = int64_t(big.size());
    f.fileUrl = test::UrlOf(*server_, "/v1/big.bin?v=1");
    // The target lies on the small file system, and its temporary file is beside it.
    f.localfile = data + "/big.bin";
    std::string part = f.localfile + DownloadManager::kPartSuffix;

    Start({f});
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.1);
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_EQ(manager_->lastFailKind(), DownloadManager::FailKind::NoSpace);
    // ASSERT, since file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(part));
    uint64_t kept = fs::file_size(part);
    // An empty partial file would make the resume below the same as a fresh download and prove
    // nothing.
    EXPECT_GT(kept, 0u);
    EXPECT_FALSE(fs::exists(f.localfile));

    // A remount enlarges the file system in place and keeps its contents. A second mount on top
    // would hide the partial file.
    ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0);
    manager_->ReTry();
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, true}));
    EXPECT_EQ(server_->lastRange(), "bytes=" + std::to_string(kept) + "-");  // only the rest was asked for
    EXPECT_TRUE(test::ReadFile(f.localfile) == big);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(DownloadQueue, BytesThatFailTheDigestAreAFailedAttemptNeverTheFile) {
    // An older file under the final name shows that a failed update leaves it alone.
    test::WriteFile(Local(0), "the previous version");
    server_->SetMisbehave("corrupt");
    Start({Entry(0)});
    ASSERT_TRUE(WaitOutcomes(1));
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    // Wrong bytes use up attempts just like HTTP errors do: three requests before the batch ends.
    EXPECT_EQ(server_->requestCount(), 3u);
    EXPECT_EQ(manager_->lastFailKind(), DownloadManager::FailKind::Md5Mismatch);
    EXPECT_EQ(test::ReadFile(Local(0)), "the previous version");  // never replaced by bad bytes
    // Unlike the partial file of a full disk, bytes that failed the digest are dropped: resuming
    // after them could never give the right file.
    EXPECT_FALSE(fs::exists(Local(0) + DownloadManager::kPartSuffix));
    // No digest may be cached for this path, as no verified download took place.
    EXPECT_FALSE(orvel::Prefs::HasKey(Local(0)));

    server_->SetMisbehave("");
    manager_->ReTry();
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_TRUE(test::ReadFile(Local(0)) == content_[0]);
}

TEST_F(DownloadQueue, AnInterruptedTransferNeverLeavesAFileUnderItsFinalName) {
    server_->SetMisbehave("truncate");
    // Atomic because the watcher thread and the test thread share them.
    std::atomic<bool> stop{false}, seenFinal{false};
    std::thread watcher([&] {
        while (!stop) {
            if (fs::exists(Local(3))) seenFinal = true;
            std::this_thread::yield();
        }
    });
    Start({Entry(3)});
    ASSERT_TRUE(WaitOutcomes(1));
    // Has to be set before the join, or the watcher would loop on and the join would never return.
    stop = true;
    watcher.join();
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_FALSE(seenFinal.load());
    EXPECT_EQ(manager_->lastFailKind(), DownloadManager::FailKind::Network);
}

TEST_F(DownloadQueue, PauseReturnsTheFileToTheQueue) {
    EXPECT_FALSE(manager_->Pause());  // idle
    // 64 MiB, so that the transfer is still under way when Pause is called.
    test::WriteFile(dir_ / "www/v1/big.bin", test::RandomBytes(64u << 20, 4));
    ResFileInfo big = Entry(0);
    big.fileUrl = test::UrlOf(*server_, "/v1/big.bin");
    // Digest and size have to match the big file, as it is fetched to the end later. The name and
    // local path stay those of Entry(0), so it arrives at Local(0).
    big.md5 = Util::md5file(dir_ / "www/v1/big.bin");
    big.size = 64 << 20;
    Start({big, Entry(1)});
    ASSERT_TRUE(manager_->IsDownloading());
    EXPECT_TRUE(manager_->Pause());
    EXPECT_FALSE(manager_->IsDownloading());
    // The interrupted file counts again beside the one that had not started: 1 + 1.
    EXPECT_EQ(manager_->queuedCount(), 2u);
    // A paused queue must not start again by itself while frames run, nor report the pause as an
    // outcome.
    test::StepFor(*engine_, 0.1);
    EXPECT_TRUE(outcomes_.empty());
    manager_->Next();  // Entry(1) first now, then the big file
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.05);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    // Compares digests, so the 64 MiB need not be held in memory by the test.
    EXPECT_EQ(Util::md5file(Local(0)), big.md5);
    EXPECT_TRUE(test::ReadFile(Local(1)) == content_[1]);
}

TEST_F(DownloadQueue, ASecondBatchJoinsTheQueueAndOnlyItsCallbacksAreTold) {
    int firstCalls = 0;
    manager_->DownloadFile({Entry(0), Entry(1)}, [&](bool) { ++firstCalls; }, nullptr);
    // No frame runs between the two calls, so the first batch cannot have ended before the second
    // one joins it.
    Start({Entry(2), Entry(3)});
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.1);
    // The second batch's callbacks take the place of the first's, and the single outcome covers
    // all four files.
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(test::ReadFile(Local(i)) == content_[i]) << i;
}

// An unsafe entry is never fetched; the rest of the batch is, and the batch fails, since its
// content is not all there. The next batch starts clean.
TEST_F(DownloadQueue, UnsafeNamesAreSkippedAndFailTheBatch) {
    ResFileInfo evil = Entry(0);
    evil.name = "../../escape.bin";
    // The two steps up lead from data/gameshell to the temporary folder itself, which is why
    // escape.bin is looked for there.
    evil.localfile = dir_ / "data/gameshell/../../escape.bin";
    Start({evil, Entry(1)});
    ASSERT_TRUE(WaitOutcomes(1));
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_FALSE(fs::exists(dir_ / "escape.bin"));
    EXPECT_TRUE(test::ReadFile(Local(1)) == content_[1]);
    // The one request is for Entry(1); the refused entry never reaches the server.
    EXPECT_EQ(server_->requestCount(), 1u);

    Start({evil});  // refused and nothing else queued: told at once
    ASSERT_TRUE(WaitOutcomes(2));
    Start({Entry(2)});
    ASSERT_TRUE(WaitOutcomes(3));
    // The last true shows that a refusal counts against its own batch only.
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, false, true}));
}

TEST_F(DownloadQueue, ALinkPlantedUnderTheTemporaryNameIsNotWrittenThrough) {
    // Out of the data folder, and inside it (the temporary file is never a link).
    for (std::string target : {std::string(dir_ / "outside.bin"), Local(3)}) {
        SCOPED_TRACE(target);
        test::WriteFile(target, "kept");
        // In the second round the file from the first is there and current; left in place, nothing
        // would be fetched and the link never met.
        fs::remove(Local(1));
        // Creating the link needs the folder, which does not exist yet in the first round.
        fs::create_directories(fs::path(Local(1)).parent_path());
        fs::create_symlink(target, Local(1) + DownloadManager::kPartSuffix);
        // Outcomes of the earlier round are still in the vector, so the wait is for one more than
        // now.
        size_t before = outcomes_.size();
        Start({Entry(1)});
        ASSERT_TRUE(WaitOutcomes(before + 1));
        // The attempt through the link fails and drops the link; the next one writes a file of its own.
        EXPECT_TRUE(outcomes_.back());
        EXPECT_EQ(test::ReadFile(target), "kept");
        // Renaming the link into place would have left a link under the final name.
        EXPECT_FALSE(fs::is_symlink(Local(1)));
        EXPECT_TRUE(test::ReadFile(Local(1)) == content_[1]);
    }
}

TEST_F(DownloadQueue, DownloadAssetsReportsToTheScriptHooks) {
    std::vector<std::string> calls;
    auto& hooks = DownloadManager::Hooks();
    // This hook supplies the list that DownloadAssets fetches; the test passes no files itself.
    hooks.secondPackage = [this] { return std::vector<ResFileInfo>{Entry(2), Entry(3)}; };
    hooks.onDownload = [&](bool ok) { calls.push_back(std::string("ResMgr.OnDownload:") + (ok ? "true" : "false")); };
    hooks.onProgress = [&](int64_t, int64_t, int, int) {
        // Repeated progress reports in a row are kept as one entry, so their number, which depends
        // on timing, does not matter.
        if (calls.empty() || calls.back() != "ResMgr.OnProgress") calls.push_back("ResMgr.OnProgress");
    };
    manager_->DownloadAssets(2);
    // Waits on the hook's record, because this batch is not begun through Start and adds nothing
    // to outcomes_.
    ASSERT_TRUE(test::StepUntil(*engine_, [&] { return !calls.empty() && calls.back() == "ResMgr.OnDownload:true"; }));
    EXPECT_EQ(calls.front(), "ResMgr.OnProgress");
    EXPECT_TRUE(test::ReadFile(Local(3)) == content_[3]);
}

TEST_F(DownloadQueue, DestroyingTheManagerMidTransferIsQuiet) {
    test::WriteFile(dir_ / "www/v1/big.bin", test::RandomBytes(32u << 20, 6));
    // Digest and size stay those of Entry(0) although the address changes; this transfer is not
    // meant to finish, so they need not match.
    ResFileInfo big = Entry(0);
    big.fileUrl = test::UrlOf(*server_, "/v1/big.bin");
    Start({big});
    // Real time passes without a frame, which lets the transfer get going before the manager is
    // destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // manager_ must not be used after this.
    orvel::DestroyImmediate(&manager_->gameObject());
    test::StepFor(*engine_, 0.1);
    // Not even a false: the callbacks belong to the test and are not called on behalf of a manager
    // that is gone.
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_FALSE(fs::exists(Local(0)));
}

}  // namespace

namespace {

TEST_F(DownloadQueue, ACurrentSingleFileIsToldAtOnceAndTheRunningBatchKeepsItsCallbacks) {
    // Makes Entry(3) current, so the single-file call below has nothing to fetch.
    test::WriteFile(Local(3), content_[3]);
    Start({Entry(0), Entry(1)});
    std::vector<bool> single;
    manager_->DownloadFile(Entry(3), [&](bool ok) { single.push_back(ok); }, nullptr);
    ResFileInfo evil = Entry(2);
    // Only the name is changed to an absolute path. The local path still lies in the data folder,
    // so it is the name alone that gets the entry refused.
    evil.name = "/etc/evil";
    manager_->DownloadFile(evil, [&](bool ok) { single.push_back(ok); }, nullptr);
    ASSERT_TRUE(WaitOutcomes(1));
    test::StepFor(*engine_, 0.1);
    // In the order of the calls: true for the current file, false for the refused one.
    EXPECT_EQ(single, (std::vector<bool>{true, false}));
    // The refused single file does not fail the running batch, unlike a refused entry within a
    // batch, and that batch still reports to its own callback.
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

}  // namespace
