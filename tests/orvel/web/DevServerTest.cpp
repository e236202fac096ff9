/*
 * Runs a ContentServer on the loopback address and checks its HTTP answers, its request log, its
 * limits on connections and crash reports, and the paths it refuses. Most requests go through
 * WebRequest and finish while the test steps the engine, so waits are written as StepUntil with a
 * condition. The connection test uses raw sockets instead, because it needs connections that stay
 * open without sending a request. The tests share a fixture with a small folder of files and a
 * running server; two of them start another server with limits of their own.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "orvel/Log.h"
#include "orvel/web/WebRequest.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "tests/support/ContentServing.h"

using orvel::web::WebRequest;
namespace fs = std::filesystem;

namespace {

class DevServer : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        test::WriteFile(dir_ / "www/v1/a.txt", "0123456789");
        // This file lies beside the served folder www, not in it, so its text in an answer would
        // mean that a path got out.
        test::WriteFile(dir_ / "secret.txt", "outside");
        test::WriteFile(dir_ / "www/version.txt", "v1\n");
        server_ = test::ServeContent(dir_ / "www", true);
    }
    // Sends one GET and steps the engine until it is done, so the caller can read status and text
    // at once. An empty range sends no Range header at all.
    std::shared_ptr<WebRequest> Fetch(const std::string& path, const std::string& range = "") {
        auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(server_->port()) + path);
        if (!range.empty()) req->SetHeader("Range", range);
        req->Send();
        EXPECT_TRUE(test::StepUntil(engine_, [&] { return req->isDone(); })) << path;
        return req;
    }
    // Members are destroyed in reverse order, so the folder declared first outlives the server
    // that reads from it.
    test::TempDir dir_;
    std::unique_ptr<ContentServer> server_;
    orvel::Engine engine_{[] {
        orvel::EngineOptions o;
        o.fixedDelta = 1.0 / 30;
        return o;
    }()};
};

// A raw connection to the server; what it answers, up to its close.
int Connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    return fd;
}
std::string ReadAll(int fd) {
    std::string text;
    char buffer[1024];
    // A receive that gets nothing for 10 seconds fails and ends the loop below, so a silent server
    // cannot hang the test; the text read so far is returned.
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, size_t(n));
    return text;
}

TEST_F(DevServer, ConnectionsPastTheLimitAreRefusedAndTheServerStaysUp) {
    ContentServerOptions o;
    o.root = dir_ / "www";
    o.maxConnections = 2;
    ContentServer server(o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    int idle[2] = {Connect(server.port()), Connect(server.port())};  // served: each waits for its request
    ASSERT_TRUE(test::StepUntil(engine_, [&] {
        // The probe sends nothing, so a 503 can only come from the limit of two connections that
        // the idle ones use up.
        int probe = Connect(server.port());
        std::string answer = ReadAll(probe);
        ::close(probe);
        return answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0;
    }));
    ::close(idle[0]);
    ::close(idle[1]);
    // Once they are gone the server serves again.
    ASSERT_TRUE(test::StepUntil(engine_, [&] {
        int fd = Connect(server.port());
        // With Connection: close the server closes after its answer, which ends ReadAll() without
        // waiting for the timeout.
        std::string get = "GET /v1/a.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
        std::string answer = ReadAll(fd);
        ::close(fd);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The attempt is repeated because the server needs a moment to see that the idle
        // connections are gone.
        return answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    }));
}

TEST_F(DevServer, CrashReportsAreKeptUpToTheLimit) {
    ContentServerOptions o;
    o.root = dir_ / "www";
    o.reportsDir = dir_ / "reports";
    o.maxReports = 3;
    test::WriteFile(dir_ / "reports/0a1b2c3d4e/20260101T000000Z-1-1-signal.txt", "old");  // counts
    ContentServer server(o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto post = [&](const std::string& name) {
        auto req = WebRequest::PostForm("http://127.0.0.1:" + std::to_string(server.port()) + "/crash-reports",
                                        {{"appId", "0a1b2c3d4e", "", ""}, {"report", "a report", name, "text/plain"}});
        req->Send();
        EXPECT_TRUE(test::StepUntil(engine_, [&] { return req->isDone(); }));
        return req->status();
    };
    EXPECT_EQ(post("20260101T000001Z-1-2-signal.txt"), 200);
    EXPECT_EQ(post("20260101T000002Z-1-3-signal.txt"), 200);
    // The old file and the two posts above make 3, the limit, so a new name is refused.
    EXPECT_EQ(post("20260101T000003Z-1-4-signal.txt"), 507);
    // This name is on disk already, so storing it again adds no file and is allowed even at the
    // limit.
    EXPECT_EQ(post("20260101T000001Z-1-2-signal.txt"), 200);  // one kept already: stored again
    EXPECT_FALSE(fs::exists(dir_ / "reports/0a1b2c3d4e/20260101T000003Z-1-4-signal.txt"));
}

TEST_F(DevServer, RangeForms) {
    struct Case {
        std::string range;
        long status;
        std::string body;
    };
    // The file has ten bytes, numbered 0 to 9. A range ending at 100 is cut to 5-9, one starting
    // at 10 has nothing to give and gets 416, -3 means the last three bytes, and a list of two
    // ranges is answered with the whole file.
    const Case cases[] = {
        {"", 200, "0123456789"},
        {"bytes=3-", 206, "3456789"},
        {"bytes=2-4", 206, "234"},
        {"bytes=-3", 206, "789"},
        {"bytes=5-100", 206, "56789"},
        {"bytes=10-", 416, ""},
        {"bytes=0-1,4-5", 200, "0123456789"},
    };
    for (auto& c : cases) {
        auto req = Fetch("/v1/a.txt", c.range);
        EXPECT_EQ(req->status(), c.status) << c.range;
        if (c.status < 400) {
            EXPECT_EQ(req->text(), c.body) << c.range;
        }
    }
}

TEST_F(DevServer, EveryRequestIsLoggedWithItsRangeStatusAndBodyBytes) {
    std::mutex mutex;
    std::vector<std::string> lines;
    uint64_t listener = orvel::Log::AddProcessListener([&](orvel::LogLevel, std::string_view message) {
        // The server may log from a thread of its own, so the list is only touched under the mutex
        // while the listener is active. The prefix keeps other log lines out of the count.
        std::lock_guard lock(mutex);
        if (message.starts_with("gameshell-devserver: ")) lines.emplace_back(message);
    });
    const std::pair<std::string, std::string> cases[] = {
        {"", "GET /v1/a.txt?v=7 -> 200, 10 bytes"},
        {"bytes=3-", "GET /v1/a.txt?v=7 (Range: bytes=3-) -> 206, 7 bytes"},
        {"bytes=10-", "GET /v1/a.txt?v=7 (Range: bytes=10-) -> 416, 0 bytes"},
    };
    for (auto& [range, line] : cases) {
        Fetch("/v1/a.txt?v=7", range);
        // The line follows the answer: wait for it.
        EXPECT_TRUE(test::StepUntil(engine_, [&] {
            // The lock is taken anew for each look and released in between, so the listener can
            // add its line while the test waits.
            std::lock_guard lock(mutex);
            return !lines.empty();
        }));
        std::lock_guard lock(mutex);
        // One request must give exactly one line; the list is cleared at the end of each round so
        // that this count starts from 0.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "gameshell-devserver: " + line);
        lines.clear();
    }
    Fetch("/missing.txt");
    EXPECT_TRUE(test::StepUntil(engine_, [&] {
        std::lock_guard lock(mutex);
        return !lines.empty();
    }));
    orvel::Log::RemoveListener(listener);
    EXPECT_EQ(lines.at(0), "gameshell-devserver: GET /missing.txt -> 404, 10 bytes");
}

TEST_F(DevServer, VersionQueryWithTheShellsTwoQuestionMarks) {
    // The query starts at the first question mark and the second is just part of it, so the path
    // is still /version. The answer comes from version.txt until SetVersionText() replaces it.
    auto req = Fetch("/version?pkgId=1&pf=p&channel=c?v=20262306181500");
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->text(), "v1\n");
    server_->SetVersionText("v2");
    EXPECT_EQ(Fetch("/version?x=1")->text(), "v2");
}

TEST_F(DevServer, PathsThatLeaveTheFolderAreNotFound) {
    // %2e stands for a dot and %2f for a slash, so the first three paths lead to secret.txt once
    // decoded. The last names a folder, which is not served either.
    for (std::string path : {"/%2e%2e/secret.txt", "/v1/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/v1"}) {
        auto req = Fetch(path);
        EXPECT_EQ(req->status(), 404) << path;
        EXPECT_EQ(req->text().find("outside"), std::string::npos) << path;
    }
}

}  // namespace
