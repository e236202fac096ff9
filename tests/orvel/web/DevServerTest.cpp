/*
 * Runs a content server over a temporary folder and sends it real HTTP requests over loopback,
 * checking range answers, log lines, the version text and paths that point out of the folder.
 * SetUp writes the files and then starts the server, whose port goes into the address of each
 * request. Fetch sends a request and steps the engine until it is done, since results arrive with
 * engine frames. A log line may come later than the answer it describes, so the log test waits for
 * it separately and guards its list with a mutex.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "orvel/Log.h"
#include "orvel/web/WebRequest.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"

using orvel::web::WebRequest;

namespace {

class DevServer : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        test::WriteFile(dir_ / "www/v1/a.txt", "0123456789");
        // Lies beside the served folder, not in it: the file that the escaping paths below would
        // reach.
        test::WriteFile(dir_ / "secret.txt", "outside");
        test::WriteFile(dir_ / "www/version.txt", "v1\n");
        ContentServerOptions o;
        o.root = dir_ / "www";
        o.logRequests = true;
        server_ = std::make_unique<ContentServer>(o);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    // Returns the request even if it never finishes. The check inside is an EXPECT because the
    // ASSERT macros do not compile in a function that returns a value.
    std::shared_ptr<WebRequest> Fetch(const std::string& path, const std::string& range = "") {
        auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(server_->port()) + path);
        if (!range.empty()) req->SetHeader("Range", range);
        req->Send();
        EXPECT_TRUE(test::StepUntil(engine_, [&] { return req->isDone(); })) << path;
        return req;
    }
    // Members are destroyed in reverse order: the engine first, then the server, and the folder it
    // serves last.
    test::TempDir dir_;
    std::unique_ptr<ContentServer> server_;
    orvel::Engine engine_{[] {
        orvel::EngineOptions o;
        o.fixedDelta = 1.0 / 30;
        return o;
    }()};
};

TEST_F(DevServer, RangeForms) {
    struct Case {
        std::string range;
        long status;
        std::string body;
    };
    // The file has ten bytes, at offsets 0 to 9, and both ends of a range are included, so 2-4 is
    // three bytes. A negative form counts from the end, an end past the file is cut to it, and a
    // start at 10 has nothing to give and gets 416. Several ranges at once are answered with the
    // whole file and 200.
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
        std::lock_guard lock(mutex);
        // Other parts of the process log too, so only lines with the server's prefix are kept.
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
            std::lock_guard lock(mutex);
            return !lines.empty();
        }));
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "gameshell-devserver: " + line);
        // Emptied so that the next wait cannot be satisfied by this request's line, and so that
        // the count stays at one.
        lines.clear();
    }
    Fetch("/missing.txt");
    EXPECT_TRUE(test::StepUntil(engine_, [&] {
        std::lock_guard lock(mutex);
        return !lines.empty();
    }));
    orvel::Log::RemoveListener(listener);
    // The 404 has a body and its ten bytes are counted, unlike the 416 above, which counts none.
    EXPECT_EQ(lines.at(0), "gameshell-devserver: GET /missing.txt -> 404, 10 bytes");
}

TEST_F(DevServer, VersionQueryWithTheShellsTwoQuestionMarks) {
    // The path ends at the first question mark; the second is just part of the query. The answer
    // is the content of version.txt in the served folder.
    auto req = Fetch("/version?pkgId=1&pf=p&channel=c?v=20262306181500");
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->text(), "v1\n");
    // A text set on the running server takes the place of the file from the next request on.
    server_->SetVersionText("v2");
    EXPECT_EQ(Fetch("/version?x=1")->text(), "v2");
}

TEST_F(DevServer, PathsThatLeaveTheFolderAreNotFound) {
    // %2e is a dot and %2f a slash, so these paths climb out of the folder once decoded. The last
    // one exists but is a folder, which is also not found.
    for (std::string path : {"/%2e%2e/secret.txt", "/v1/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/v1"}) {
        auto req = Fetch(path);
        EXPECT_EQ(req->status(), 404) << path;
        EXPECT_EQ(req->text().find("outside"), std::string::npos) << path;
    }
}

}  // namespace
