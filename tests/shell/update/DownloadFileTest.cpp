/*
 * Runs the resumable downloader against a content server that serves a temporary folder, then
 * checks the files left on disk and the callbacks that fired. Most tests give a target path, often
 * with a prepared ".temp" file beside it, to Run, which starts the transfer, records its callbacks
 * and steps the engine until an end is reported. The length of the ".temp" file decides where the
 * next request starts, so the tests compare the last Range header the server saw. SetMisbehave
 * sets the server's fault before a run. The last test drives a handler directly, without a server.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/update/DownloadFile.h"
#include "tests/support/EngineLoop.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "UpdateTestSupport.h"
#include "tests/support/ContentServing.h"

namespace fs = std::filesystem;

namespace {

// What a script would register on a handler.
struct Calls {
    // Pairs of whole length and bytes still to come: with half of the file already on disk this is
    // {1500000, 750000}.
    std::vector<std::pair<int64_t, int64_t>> totals;
    std::vector<float> progress;
    std::vector<std::string> complete;
    std::vector<int64_t> httpErrors;
    int networkErrors = 0;
    bool ended() const { return !complete.empty() || !httpErrors.empty() || networkErrors > 0; }
    // The lambdas keep this object's address, so it has to stay in place for as long as the
    // handler can still call back.
    void Register(MyDownloadHandler& h) {
        h.RegisteReceiveTotalLengthBack([this](int64_t t, int64_t a) { totals.emplace_back(t, a); });
        h.RegisteProgressBack([this](float f) { progress.push_back(f); });
        h.RegisteCompleteBack([this](const std::string& p) { complete.push_back(p); });
        h.RegisteHttpErrorBack([this](int64_t s) { httpErrors.push_back(s); });
        h.RegisteNetwrokErrorBack([this] { ++networkErrors; });
    }
};

class ResumableDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The lengths and ranges written out in the tests (1500000, 750000) follow from this size.
        bytes_ = test::RandomBytes(1500000, 77);
        test::WriteFile(dir_ / "www/big.bin", bytes_);
        server_ = test::ServeContent(dir_ / "www");
        engine_ = std::make_unique<orvel::Engine>(test::UpdateEngine(dir_));
        url_ = test::UrlOf(*server_, "/big.bin");
    }
    void TearDown() override {
        // The client side goes down before the server it talks to, so no transfer outlives its
        // peer.
        engine_.reset();
        server_.reset();
    }
    Calls Run(const std::string& savePath) {
        Calls calls;
        auto handler = DownloadFile::inst().StartDownload(url_, savePath);
        EXPECT_TRUE(handler);
        // EXPECT_TRUE only records the failure, so the null handler still has to be kept from the
        // dereference below.
        if (!handler) return calls;
        calls.Register(*handler);
        EXPECT_TRUE(test::StepUntil(*engine_, [&] { return calls.ended(); }));
        // A little more time after the end, so that a second or late callback would be recorded
        // too; this is what makes the size checks of the callers mean "exactly once".
        test::StepFor(*engine_, 0.05);
        // An ended download must leave the list, or the next Run of the same address would be
        // refused.
        EXPECT_FALSE(DownloadFile::inst().IsListed(url_));
        return calls;
    }

    // Declared first and so destroyed last: the folder outlives the server and the engine that use
    // it.
    test::TempDir dir_;
    std::string bytes_;
    std::string url_;
    std::unique_ptr<ContentServer> server_;
    std::unique_ptr<orvel::Engine> engine_;
};

TEST_F(ResumableDownload, FirstDownloadAsksFromByteZeroAndMovesTheTempFileIntoPlace) {
    std::string target = dir_ / "dl/big.bin";
    Calls calls = Run(target);
    // Even with nothing on disk a Range header is sent, so the server may answer it as a partial
    // request from byte zero.
    EXPECT_EQ(server_->lastRange(), "bytes=0-");
    ASSERT_EQ(calls.complete.size(), 1u);
    EXPECT_EQ(calls.complete[0], target);
    EXPECT_EQ(calls.totals, (std::vector<std::pair<int64_t, int64_t>>{{1500000, 1500000}}));
    ASSERT_FALSE(calls.progress.empty());
    EXPECT_FLOAT_EQ(calls.progress.back(), 1.0f);
    EXPECT_TRUE(test::ReadFile(target) == bytes_);
    EXPECT_FALSE(fs::exists(target + ".temp"));
}

TEST_F(ResumableDownload, AnInterruptedDownloadResumesFromTheBytesOnDisk) {
    std::string target = dir_ / "dl/big.bin";
    // In this mode the server sends half of the body, 750000 of 1500000 bytes, and the early end
    // counts as a network error, not an HTTP one.
    server_->SetMisbehave("truncate");
    Calls first = Run(target);
    EXPECT_EQ(first.networkErrors, 1);
    EXPECT_TRUE(first.complete.empty());
    EXPECT_FALSE(fs::exists(target));
    int64_t onDisk = int64_t(fs::file_size(target + ".temp"));
    EXPECT_EQ(onDisk, 750000);  // the partial data stays

    server_->SetMisbehave("");
    Calls second = Run(target);
    EXPECT_EQ(server_->lastRange(), "bytes=750000-");
    EXPECT_EQ(second.totals, (std::vector<std::pair<int64_t, int64_t>>{{1500000, 750000}}));
    ASSERT_FALSE(second.progress.empty());
    // Progress includes the bytes from the earlier run: 750000 / 1500000 = 0.5, so the first
    // report cannot lie below that.
    EXPECT_GE(second.progress.front(), 0.5f);
    EXPECT_FLOAT_EQ(second.progress.back(), 1.0f);
    EXPECT_EQ(second.complete.size(), 1u);
    EXPECT_TRUE(test::ReadFile(target) == bytes_);
}

TEST_F(ResumableDownload, AServerIgnoringTheRangeStartsTheTempFileOver) {
    std::string target = dir_ / "dl/big.bin";
    // These bytes occur nowhere in the real file, so keeping them would show in the comparison at
    // the end.
    test::WriteFile(target + ".temp", std::string(1000, 'x'));
    server_->SetMisbehave("ignore-range");
    Calls calls = Run(target);
    EXPECT_EQ(server_->lastRange(), "bytes=1000-");
    // The whole file is still to come, not 1499000 bytes: the 1000 on disk no longer count once
    // the server answers from the start.
    EXPECT_EQ(calls.totals, (std::vector<std::pair<int64_t, int64_t>>{{1500000, 1500000}}));
    EXPECT_EQ(calls.complete.size(), 1u);
    EXPECT_TRUE(test::ReadFile(target) == bytes_);  // not 1000 stale bytes + the whole file
}

TEST_F(ResumableDownload, ATempFileHoldingTheWholeFileCompletesOnTheServers416) {
    std::string target = dir_ / "dl/big.bin";
    test::WriteFile(target + ".temp", bytes_);
    Calls calls = Run(target);
    // The last byte has index 1499999, so this range begins just past the end and cannot be
    // satisfied. As the length on disk equals the file's, the refusal counts as completion and no
    // HTTP error is told.
    EXPECT_EQ(server_->lastRange(), "bytes=1500000-");
    EXPECT_EQ(calls.complete, std::vector<std::string>{target});
    EXPECT_TRUE(calls.httpErrors.empty());
    EXPECT_TRUE(test::ReadFile(target) == bytes_);
    EXPECT_FALSE(fs::exists(target + ".temp"));
}

TEST_F(ResumableDownload, ATempFileLongerThanTheFileStartsOverAfterThe416) {
    std::string target = dir_ / "dl/big.bin";
    // Four bytes too many, 1500004 in all: the range again starts past the end, but the lengths
    // differ, so the data cannot be the finished file.
    test::WriteFile(target + ".temp", bytes_ + "more");
    Calls first = Run(target);
    EXPECT_EQ(first.httpErrors, std::vector<int64_t>{416});
    // Emptied rather than removed; a length of 0 makes the retry ask from byte zero.
    EXPECT_EQ(fs::file_size(target + ".temp"), 0u);
    Calls second = Run(target);  // as a script retries
    EXPECT_EQ(server_->lastRange(), "bytes=0-");
    EXPECT_EQ(second.complete, std::vector<std::string>{target});
    EXPECT_TRUE(test::ReadFile(target) == bytes_);
}

TEST_F(ResumableDownload, HttpErrorsReachTheirCallbackAndKeepThePartialData) {
    std::string target = dir_ / "dl/big.bin";
    test::WriteFile(target + ".temp", bytes_.substr(0, 1000));
    server_->SetMisbehave("error500");
    Calls calls = Run(target);
    EXPECT_EQ(calls.httpErrors, std::vector<int64_t>{500});
    EXPECT_EQ(calls.networkErrors, 0);
    EXPECT_TRUE(test::ReadFile(target + ".temp") == bytes_.substr(0, 1000));  // the error page is not appended
}

TEST_F(ResumableDownload, StopIsSilentAndASecondStartOfTheSameAddressIsRefused) {
    std::string target = dir_ / "dl/big.bin";
    Calls calls;
    auto handler = DownloadFile::inst().StartDownload(url_, target);
    ASSERT_TRUE(handler);
    calls.Register(*handler);
    // While an address is listed, another start gives null and leaves the first handler in charge.
    EXPECT_EQ(DownloadFile::inst().StartDownload(url_, target), nullptr);
    DownloadFile::inst().StopDownload(url_);
    EXPECT_FALSE(DownloadFile::inst().IsListed(url_));
    // Time for a callback of the stopped transfer to arrive, if one were still on its way.
    test::StepFor(*engine_, 0.2);
    EXPECT_EQ(calls.networkErrors, 0);
    EXPECT_TRUE(calls.complete.empty());
    EXPECT_FALSE(fs::exists(target));
    DownloadFile::inst().StopDownload(url_);  // not listed: only logged

    // The next start resumes from whatever the stopped one wrote.
    Calls again = Run(target);
    EXPECT_EQ(again.complete.size(), 1u);
    EXPECT_TRUE(test::ReadFile(target) == bytes_);
}

TEST(DownloadHandler, SpeedCountsOnlyTheBytesOfThisHandler) {
    test::TempDir dir;
    orvel::Engine engine(test::UpdateEngine(dir));
    // The handler measures this file when it is constructed, so it has to exist before that.
    test::WriteFile(dir / "x.bin.temp", std::string(1000, 'a'));
    MyDownloadHandler h(dir / "x.bin");
    EXPECT_EQ(h.DownedLength(), 1000);
    EXPECT_EQ(h.RangeHeader(), "bytes=1000-");
    EXPECT_EQ(h.FileName(), "x.bin");
    EXPECT_EQ(h.FileNameTemp(), "x.bin.temp");
    EXPECT_EQ(h.FullFilePath(), dir / "x.bin");
    // For a 206 the length given is that of the remaining part: 1000 on disk + 500 to come = 1500.
    h.OnResponse(206, 500);
    EXPECT_EQ(h.ContentLength(), 1500);
    engine.RunFrames(30);  // one second of game time
    std::string block(250, 'b');
    EXPECT_TRUE(h.OnBlock(block.data(), block.size()));
    // 250 bytes in one second. Counting the 1000 bytes found on disk would give 1250, far outside
    // the tolerance.
    EXPECT_NEAR(h.speed(), 250.0f, 10.0f);
    // An empty block is refused, whereas the block with data above was accepted.
    EXPECT_FALSE(h.OnBlock(nullptr, 0));
}

}  // namespace
