/*
 * Drives web requests against local servers, local files and a refused port, and checks what the
 * caller sees when they end. The WebServers cases run once against nginx and once against the dev
 * server, both serving one folder that is set up once for the suite. A request is configured
 * before Send, and a case then steps its engine until isDone, since results come in with the
 * frames. Where the streamed body matters, a Recorder takes the blocks in place of the request's
 * own text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/web/Dns.h"
#include "orvel/web/WebRequest.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"

using orvel::web::WebRequest;

namespace {

// A fixed step of 1/30 s keeps engine time independent of how fast the machine runs the loop; work
// in flight is what holds those steps to the real clock.
orvel::EngineOptions Options() {
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    return o;
}

// Collects what a request streams, for checks after it has ended. The negative start values of
// status and announced cannot pass for a real answer, so a comparison fails if OnResponse was not
// called.
struct Recorder : orvel::web::StreamReceiver {
    long status = -1;
    int64_t announced = -2;
    int responses = 0, finished = 0;
    size_t maxBlock = 0, blocks = 0;
    std::string bytes;
    size_t block = 64 * 1024;
    void OnResponse(long s, int64_t a) override {
        status = s;
        announced = a;
        ++responses;
    }
    // Copies the data into bytes in order of arrival and keeps the largest block size, which a
    // case can then hold against the limit reported by blockSize.
    bool OnBlock(const char* data, size_t n) override {
        bytes.append(data, n);
        maxBlock = std::max(maxBlock, n);
        ++blocks;
        return true;
    }
    void OnFinished() override { ++finished; }
    size_t blockSize() const override { return block; }
};

// One content folder, served by nginx and by the dev server alike.
class WebServers : public ::testing::TestWithParam<std::string> {
protected:
    // Runs once for both servers, so the 20 MiB file is written a single time. ADD_FAILURE records
    // a server that did not start, with its error text, but does not leave the function.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        test::WriteFile(*dir_ / "hello.txt", "hello, web\n");
        // 20u << 20 is 20971520 bytes, which is 320 full blocks of 64 KiB and twenty times the
        // limit set in the size case.
        test::WriteFile(*dir_ / "big.bin", test::RandomBytes(20u << 20, 7));
        std::string error;
        nginx_ = new test::NginxServer();
        if (!nginx_->Start(dir_->path(), error)) ADD_FAILURE() << error;
        ContentServerOptions o;
        o.root = dir_->path();
        dev_ = new ContentServer(o);
        if (!dev_->Start(error)) ADD_FAILURE() << error;
    }
    // The servers go before the folder, because both have it as their root.
    static void TearDownTestSuite() {
        delete nginx_;
        delete dev_;
        delete dir_;
    }
    void SetUp() override { orvel::Log::SetConsoleEnabled(false); }
    std::string Url(const std::string& path) const {
        if (GetParam() == "nginx") return nginx_->Url(path);
        return "http://127.0.0.1:" + std::to_string(dev_->port()) + "/" + path;
    }
    static std::string Content(const std::string& name) { return test::ReadFile(*dir_ / name); }

    // Static because googletest makes a new fixture object for each test, while the folder and
    // servers must outlive them all.
    static test::TempDir* dir_;
    static test::NginxServer* nginx_;
    static ContentServer* dev_;
};
test::TempDir* WebServers::dir_ = nullptr;
test::NginxServer* WebServers::nginx_ = nullptr;
ContentServer* WebServers::dev_ = nullptr;

TEST_P(WebServers, GetKeepsTheBodyAndReportsSuccess) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(Url("hello.txt"));
    req->Send();
    EXPECT_FALSE(req->isDone());  // results arrive with a later frame, never during Send
    EXPECT_EQ(engine.outsideWork()->inFlight(), 1) << "a request in flight keeps a fixed step to the real clock";
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    // The count must be back at zero by the time isDone is true, or the engine would go on waiting
    // for the real clock.
    EXPECT_EQ(engine.outsideWork()->inFlight(), 0);
    EXPECT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->status(), 200);
    EXPECT_EQ(req->text(), "hello, web\n");
    // Ten characters and the newline make 11 bytes. The header is looked up by its lower-case
    // name.
    EXPECT_EQ(req->ResponseHeader("content-length"), "11");
    EXPECT_EQ(req->progress(), 1.0f);
}

TEST_P(WebServers, RangeHeaderGetsThePartAfterTheOffset) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(Url("big.bin"));
    req->SetHeader("Range", "bytes=1000-");
    // The test holds its own shared reference so that it can read the record after the request is
    // done.
    auto rec = std::make_shared<Recorder>();
    req->SetReceiver(rec);
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    EXPECT_FALSE(req->failed()) << req->errorText();
    // 206 shows that the server honoured the range; a plain 200 would mean the whole file. The
    // announced length is that of the part: 20971520 - 1000 = 20970520.
    EXPECT_EQ(rec->status, 206);
    EXPECT_EQ(rec->announced, int64_t((20u << 20) - 1000));
    EXPECT_EQ(rec->responses, 1);
    EXPECT_EQ(rec->finished, 1);
    EXPECT_LE(rec->maxBlock, rec->block);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two strings
    // of 20 MB.
    EXPECT_TRUE(rec->bytes == Content("big.bin").substr(1000)) << "streamed bytes differ";
    // With a receiver set, the body goes there and the request's own text stays empty.
    EXPECT_TRUE(req->text().empty());
}

// A 404 is a complete answer from the server, so it counts as an HTTP error and not as a network
// error. The receiver hears nothing at all, not even OnResponse, so it cannot mistake an error
// page for content.
TEST_P(WebServers, MissingFileIsAnHttpErrorAndTheReceiverGetsNoErrorPage) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(Url("no/such/file.txt"));
    auto rec = std::make_shared<Recorder>();
    req->SetReceiver(rec);
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    EXPECT_TRUE(req->httpError());
    EXPECT_FALSE(req->networkError());
    EXPECT_EQ(req->status(), 404);
    EXPECT_EQ(req->errorText(), "HTTP 404 Not Found");
    EXPECT_EQ(rec->responses, 0);
    EXPECT_EQ(rec->finished, 0);
    EXPECT_TRUE(rec->bytes.empty());
}

TEST_P(WebServers, AbortEndsTheRequestAtOnceAndDeliversNothingMore) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(Url("big.bin"));
    auto rec = std::make_shared<Recorder>();
    req->SetReceiver(rec);
    int doneCalls = 0;
    req->OnDone([&](WebRequest&) { ++doneCalls; });
    req->Send();
    // One step gives the transfer a chance to start. How much has arrived by then is not fixed, so
    // the case notes the size after Abort and compares with that.
    engine.Step();
    req->Abort();
    // No step lies between Abort and these checks: the request must be done, and its work count
    // released, before Abort returns.
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(engine.outsideWork()->inFlight(), 0);
    EXPECT_TRUE(req->networkError());
    EXPECT_EQ(req->errorText(), "Request aborted");
    size_t seen = rec->bytes.size();
    // Gives late blocks 0.2 s to turn up. The done callback still has to run exactly once for an
    // aborted request.
    test::StepFor(engine, 0.2);
    EXPECT_EQ(rec->bytes.size(), seen);
    EXPECT_EQ(rec->finished, 0);
    EXPECT_EQ(doneCalls, 1);
}

TEST_P(WebServers, ABodyOverTheLimitFailsTheRequestAndIsNotKept) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(Url("big.bin"));
    // 1 << 20 is 1048576, the number expected in the error text. Going over the limit is reported
    // as a network error even though the server answered properly.
    req->SetMaxBytes(1 << 20);
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    EXPECT_TRUE(req->networkError());
    EXPECT_EQ(req->errorText(), "the answer is larger than the limit of 1048576 bytes");
    EXPECT_LE(req->text().size(), size_t(1 << 20));
}

INSTANTIATE_TEST_SUITE_P(Servers, WebServers, ::testing::Values("nginx", "devserver"));

// A refused connection is only noticed while stepping. The wording of the error is left open; it
// just must not be empty.
TEST(WebRequests, ConnectionRefusedIsANetworkError) {
    orvel::Log::SetConsoleEnabled(false);
    orvel::Engine engine(Options());
    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/x");
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    EXPECT_TRUE(req->networkError());
    EXPECT_FALSE(req->httpError());
    EXPECT_FALSE(req->errorText().empty());
}

// There is no stepping here: an address with an unknown scheme fails inside Send, so isDone is
// true straight away.
TEST(WebRequests, UnsupportedSchemeFailsWithAClearText) {
    orvel::Engine engine(Options());
    auto req = WebRequest::Get("ftp://example.invalid/x");
    req->Send();
    EXPECT_TRUE(req->isDone());
    EXPECT_TRUE(req->networkError());
    EXPECT_NE(req->errorText().find("unsupported address"), std::string::npos);
}

TEST(WebRequests, MultipartPostSendsFieldsAndFiles) {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    ContentServerOptions o;
    o.root = dir.path();
    ContentServer dev(o);
    std::string error;
    ASSERT_TRUE(dev.Start(error)) << error;
    orvel::Engine engine(Options());
    std::string wav = test::RandomBytes(5000, 3);
    // The "uid" part has an empty file name and type and arrives as a plain value, while "voice"
    // has both and arrives as a file. The answer lists the file as name, size and type, hence
    // 5000.
    auto req = WebRequest::PostForm("http://127.0.0.1:" + std::to_string(dev.port()) + "/upload",
                                    {{"uid", "42", "", ""}, {"voice", wav, "clip.wav", "audio/wav"}});
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    ASSERT_FALSE(req->failed()) << req->errorText();
    EXPECT_EQ(req->text(), "uid=42\nvoice=@clip.wav:5000:audio/wav\nvoice.url=/uploads/1/voice\n");
    auto back = WebRequest::Get("http://127.0.0.1:" + std::to_string(dev.port()) + "/uploads/1/voice");
    back->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return back->isDone(); }));
    // Fetching the upload again proves that the binary content survived the round trip, which the
    // size in the answer alone would not show.
    EXPECT_EQ(back->bytes(), wav);
}

TEST(WebRequests, ShippedContentIsReadThroughFileAndPackageAddresses) {
    test::TempDir app;
    test::WriteFile(app / "content/files.txt", "1|2|3\nlua/a.lua|0123|4|0\n");
    orvel::Engine engine(Options());
    // Both addresses lead to the same file on disk: the package form has "!/assets/" where the
    // folder has "/content/".
    for (std::string url : {"file://" + app.path() + "/content/files.txt", "jar:file://" + app.path() + "!/assets/files.txt"}) {
        auto req = WebRequest::Get(url);
        req->Send();
        ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); })) << url;
        EXPECT_FALSE(req->failed()) << url << ": " << req->errorText();
        EXPECT_EQ(req->text(), "1|2|3\nlua/a.lua|0123|4|0\n") << url;
    }
    auto missing = WebRequest::Get("jar:file://" + app.path() + "!/assets/none.txt");
    missing->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return missing->isDone(); }));
    EXPECT_TRUE(missing->networkError());
    // A pure rewrite of the text, so the path need not exist: "jar:" is dropped, "!/assets/"
    // becomes "/content/", and the package name stays as a folder.
    EXPECT_EQ(orvel::web::MapPackageUrl("jar:file:///data/app.apk!/assets/a/b.txt"), "file:///data/app.apk/content/a/b.txt");
}

struct Waiter : orvel::Component {
    std::string result;
    // The address is taken by value because the coroutine outlives the caller's temporary string;
    // a reference would dangle after the first wait.
    orvel::Sequence Fetch(std::string url) {
        auto req = WebRequest::Get(url);
        req->Send();
        // A named wait: GCC 12 destroys a capturing temporary in a co_await operand twice.
        orvel::WaitUntil finished{[req] { return req->isDone(); }};
        co_await finished;
        // A failure writes "error", so the waiting test ends at once with a clear mismatch and
        // does not run into its time limit.
        result = req->failed() ? "error" : req->text();
    }
};

TEST(WebRequests, ASequenceWaitsForTheRequestAcrossFrames) {
    test::TempDir dir;
    test::WriteFile(dir / "v.txt", "7");
    orvel::Engine engine(Options());
    auto* waiter = orvel::GameObject::Create("W")->AddComponent<Waiter>();
    waiter->StartSequence(waiter->Fetch("file://" + dir.path() + "/v.txt"));
    EXPECT_EQ(waiter->result, "");
    ASSERT_TRUE(test::StepUntil(engine, [&] { return !waiter->result.empty(); }));
    EXPECT_EQ(waiter->result, "7");
}

TEST(WebRequests, HostOfAndResolveHost) {
    // User, port, path and query are stripped, and an IPv6 address loses its brackets.
    EXPECT_EQ(orvel::web::HostOf("http://user@cdn.example.com:8080/a?b"), "cdn.example.com");
    EXPECT_EQ(orvel::web::HostOf("https://[::1]:443/"), "::1");
    EXPECT_EQ(orvel::web::HostOf("http://10.0.0.1"), "10.0.0.1");
    // An unclosed bracket names no host: taking what follows it would pass "http://[::1" for loopback.
    EXPECT_EQ(orvel::web::HostOf("http://[::1/x"), "");
    auto local = orvel::web::ResolveHost("127.0.0.1");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0], "127.0.0.1");
    // The name may map to an IPv4 address, an IPv6 address or both, so only a non-empty list is
    // required. The ".invalid" ending is reserved and does not resolve.
    auto named = orvel::web::ResolveHost("localhost");
    EXPECT_FALSE(named.empty());
    EXPECT_TRUE(orvel::web::ResolveHost("no-such-host.invalid").empty());
}

}  // namespace

namespace {

TEST(WebRequests, HttpsRefusesACertificateNobodyVouchesFor) {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    test::WriteFile(dir / "hello.txt", "secret");
    test::NginxServer nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(dir.path(), error, /*tls=*/true)) << error;
    orvel::Engine engine(Options());
    auto req = WebRequest::Get(nginx.Url("hello.txt"));
    req->Send();
    ASSERT_TRUE(test::StepUntil(engine, [&] { return req->isDone(); }));
    // The failed certificate check ends the request as a network error, and the page text must not
    // reach the caller.
    EXPECT_TRUE(req->networkError());
    EXPECT_TRUE(req->text().empty());
    EXPECT_NE(req->errorText().find("certificate"), std::string::npos) << req->errorText();
}

}  // namespace
