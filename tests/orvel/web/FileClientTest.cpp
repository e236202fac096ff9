/*
 * Downloads files from a local nginx into a temporary folder and checks what FileClient reports
 * about them. Start takes an address, a target path and a set of callbacks, which the client calls
 * from its worker thread; Events records them, and the test thread blocks in Wait until a
 * completion is counted. Most tests therefore need no engine. The callbacks hold a bare pointer to
 * their Events, so a transfer must be over, cancelled or its client destroyed before that Events
 * goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "orvel/Engine.h"
#include "orvel/web/FileClient.h"
#include "orvel/web/Md5Stream.h"
#include "tests/support/NginxServer.h"

using namespace orvel::web;

namespace {

// Collects the client's worker-thread events.
struct Events {
    // Guards completions and last. The progress counters are atomic instead, because they are
    // written without the lock.
    std::mutex m;
    std::condition_variable cv;
    int completions = 0;
    FileResult last;
    std::atomic<uint64_t> progressCalls{0};
    std::atomic<uint64_t> lastReceived{0};

    FileEvents Make() {
        FileEvents e;
        e.progress = [this](uint64_t received, int64_t) {
            ++progressCalls;
            lastReceived = received;
        };
        e.completed = [this](const FileResult& r) {
            std::lock_guard lock(m);
            // The result is stored under the same lock as the count, so a waiter that sees the new
            // count also sees its result.
            last = r;
            ++completions;
            cv.notify_all();
        };
        return e;
    }
    // Counts completions since this Events was made, not since the call: Wait(1) returns at once
    // if one has already happened. False means the time ran out.
    bool Wait(int count, double seconds = 20) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return completions >= count; });
    }
};

class FileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 3 << 20 is 3,145,728 bytes, the size the tests below compare with.
        test::WriteFile(dir_ / "www/a.bin", test::RandomBytes(3u << 20, 11));
        std::string error;
        ASSERT_TRUE(nginx_.Start(dir_ / "www", error)) << error;
    }
    test::TempDir dir_;
    test::NginxServer nginx_;
};

TEST_F(FileClientTest, DownloadsIntoTheFileWithProgressAndDigest) {
    FileClient client;
    Events ev;
    FileOptions options;
    options.md5 = true;
    ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "out.bin", ev.Make(), options));
    // Refused while the first transfer runs, and without disturbing it: the checks below still
    // find the first one complete.
    EXPECT_FALSE(client.Start(nginx_.Url("a.bin"), dir_ / "other.bin", {}));  // one at a time
    ASSERT_TRUE(ev.Wait(1));
    EXPECT_TRUE(ev.last.ok()) << ev.last.message;
    EXPECT_EQ(ev.last.status, 200);
    EXPECT_EQ(ev.last.bytes, 3u << 20);
    // The digest is in hexadecimal: 16 bytes make 32 characters.
    EXPECT_EQ(ev.last.md5.size(), 32u);
    EXPECT_GT(ev.progressCalls.load(), 0u);
    EXPECT_EQ(ev.lastReceived.load(), 3u << 20);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(test::ReadFile(dir_ / "out.bin") == test::ReadFile(dir_ / "www/a.bin"));
    EXPECT_FALSE(client.busy());
}

TEST_F(FileClientTest, ATransferCountsAsOutsideWorkUntilItCompletesOrIsCancelled) {
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    // Declared before the client, so it is destroyed after it.
    orvel::Engine engine(o);
    auto& work = *engine.outsideWork();
    FileClient client;
    Events ev;
    ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "out.bin", ev.Make()));
    EXPECT_EQ(work.inFlight(), 1);
    ASSERT_TRUE(ev.Wait(1));
    EXPECT_EQ(work.inFlight(), 0);
    ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "out.bin", ev.Make()));
    // The count falls within Cancel itself; no completion has to arrive first.
    client.Cancel();
    EXPECT_EQ(work.inFlight(), 0);
}

TEST_F(FileClientTest, FailuresSayWhatKindTheyAre) {
    struct Case {
        std::string url, path;
        FileError error;
    };
    // One cause for each kind of error: a 404 from nginx, a port where nobody listens, the Linux
    // device /dev/full whose writes fail for lack of space, and a folder that does not exist.
    std::vector<Case> cases = {
        {nginx_.Url("missing.bin"), dir_ / "m.bin", FileError::Http},
        {"http://127.0.0.1:" + std::to_string(test::FreePort()) + "/a.bin", dir_ / "r.bin", FileError::Network},
        {nginx_.Url("a.bin"), "/dev/full", FileError::NoSpace},
        {nginx_.Url("a.bin"), dir_ / "no/such/folder/x.bin", FileError::Write},
    };
    for (auto& c : cases) {
        FileClient client;
        Events ev;
        // Start accepts even these transfers; the failure arrives through the completed callback.
        ASSERT_TRUE(client.Start(c.url, c.path, ev.Make()));
        ASSERT_TRUE(ev.Wait(1)) << c.url;
        EXPECT_EQ(int(ev.last.error), int(c.error)) << c.url << " -> " << c.path << ": " << ev.last.message;
        EXPECT_FALSE(ev.last.message.empty());
        if (c.error == FileError::NoSpace) {
            EXPECT_NE(ev.last.message.find("not enough space"), std::string::npos);
        }
    }
}

TEST_F(FileClientTest, CancelFreesTheClientAtOnceAndSilencesTheTransfer) {
    // 64 MiB, large enough that the transfer should still be running when its first progress call
    // is seen and Cancel is called.
    test::WriteFile(dir_ / "www/huge.bin", test::RandomBytes(64u << 20, 5));
    FileClient client;
    Events ev;
    ASSERT_TRUE(client.Start(nginx_.Url("huge.bin"), dir_ / "huge.bin", ev.Make()));
    while (ev.progressCalls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.Cancel();
    EXPECT_FALSE(client.busy());
    uint64_t calls = ev.progressCalls.load();
    // The client takes a new transfer right away; the cancelled one raises nothing more.
    ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "after.bin", ev.Make()));
    ASSERT_TRUE(ev.Wait(1));
    EXPECT_TRUE(ev.last.ok()) << ev.last.message;
    EXPECT_EQ(ev.last.bytes, 3u << 20);
    // Both transfers report to the same Events, so exactly one completion means the cancelled one
    // raised none. The progress count cannot show this, as the new transfer adds to it too.
    EXPECT_EQ(ev.completions, 1);
    EXPECT_GE(ev.progressCalls.load(), calls);
}

TEST_F(FileClientTest, DestroyingTheClientWaitsForItsEvents) {
    // Outlives the client in the block below, so an event that came late would still find it.
    Events ev;
    {
        FileClient client;
        ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "d.bin", ev.Make()));
    }
    // Gives a stray event time to show itself before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ev.completions, 0);
}

// Resuming against nginx, whose ETag and If-Range handling the client must meet.
TEST_F(FileClientTest, ResumeKeepsTheBytesOnlyWhileTheServerHasTheSameVersion) {
    const std::string whole = test::ReadFile(dir_ / "www/a.bin");
    // The validator of the server's current version, from a first download.
    std::string validator;
    {
        FileClient client;
        Events ev;
        FileEvents events = ev.Make();
        // Runs on the worker thread, ahead of the completed callback. The lock taken in Wait
        // therefore makes the string readable here afterwards.
        events.validated = [&](const std::string& v) { validator = v; };
        ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "first.bin", events));
        ASSERT_TRUE(ev.Wait(1));
        ASSERT_FALSE(validator.empty());
    }
    struct Case {
        const char* what;
        std::string kept;       // in the file before the transfer
        std::string ifRange;
        bool resumed;
    };
    // With 1,000,000 bytes kept, the server has 2,145,728 left to send. With the whole file kept,
    // the range starts at its end and the 416 counts as success. A validator that does not match,
    // or none at all, makes the client start over and replace the kept bytes. The last case keeps
    // 3,145,732 bytes, four more than the file has, and fails.
    const Case cases[] = {
        {"a prefix of this version", whole.substr(0, 1000000), validator, true},
        {"all of this version (416)", whole, validator, true},
        {"bytes of another version", std::string(1000000, 'x'), "\"5f00-1\"", false},
        {"no validator to guard the range", std::string(1000000, 'x'), "", false},
        {"more bytes than the file has", whole + "tail", validator, false},
    };
    for (auto& c : cases) {
        test::WriteFile(dir_ / "part.bin", c.kept);
        FileClient client;
        Events ev;
        FileOptions options;
        options.md5 = true;
        options.resume = true;
        options.ifRange = c.ifRange;
        ASSERT_TRUE(client.Start(nginx_.Url("a.bin"), dir_ / "part.bin", ev.Make(), options));
        ASSERT_TRUE(ev.Wait(1)) << c.what;
        EXPECT_EQ(ev.last.resumed, c.resumed) << c.what;
        // The failing case is recognised by the words of its description, so changing that text
        // changes which checks run.
        if (std::string(c.what).find("more bytes") != std::string::npos) {
            // Not this file: the client empties it, and the next attempt starts over.
            EXPECT_EQ(int(ev.last.error), int(FileError::Http)) << c.what;
            EXPECT_EQ(test::ReadFile(dir_ / "part.bin"), "") << c.what;
            continue;
        }
        EXPECT_TRUE(ev.last.ok()) << c.what << ": " << ev.last.message;
        // Size and digest cover the whole file, kept bytes included: the first case reports
        // 3,145,728 bytes, not the 2,145,728 that were transferred.
        EXPECT_EQ(ev.last.bytes, whole.size()) << c.what;
        EXPECT_EQ(ev.last.md5, Md5Stream::Of(whole.data(), whole.size())) << c.what;
        EXPECT_TRUE(test::ReadFile(dir_ / "part.bin") == whole) << c.what;
    }
}

}  // namespace
