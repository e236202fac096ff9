#pragma once
// Web requests: GET and multipart POST over HTTP(S), and reads of shipped content through
// "file://" and the Android package form "jar:file://APP!/assets/NAME" (the app folder's
// content/NAME). Transfers run on the engine's web worker; everything a request reports (state,
// status, body, blocks of a streaming receiver) changes on the main thread only, at the start of
// a frame, so a sequence can wait for it:
//
//   auto req = orvel::web::WebRequest::Get(url);
//   req->Send();
//   co_await orvel::WaitDone(req);
//   if (req->failed()) orvel::Log::Error(req->errorText()); else use(req->text());
//
// HTTPS always verifies the server's certificate and host name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvel/OutsideWork.h"

namespace orvel {
class Engine;
}

namespace orvel::web {

namespace detail {
class RequestJob;
}

// Installs the per-frame delivery of web request results into this engine. Requests made on an
// engine without it install it on first use.
void Install(Engine& engine);

// Receives a response body as it arrives, block by block, on the main thread. Only the body of a
// successful response (status below 400, or a file read) reaches it.
class StreamReceiver {
public:
    virtual ~StreamReceiver() = default;
    // Once, before the first block: the status (200/206 for file reads) and the announced body
    // length in bytes (-1 when the server announces none).
    virtual void OnResponse(long status, int64_t announcedLength) {}
    // A block of at most blockSize() bytes. Returning false fails the request.
    virtual bool OnBlock(const char* data, size_t length) = 0;
    // After the last block of a request that succeeded.
    virtual void OnFinished() {}
    virtual size_t blockSize() const { return 64 * 1024; }
};

struct FormPart {
    std::string name;
    std::string value;        // the field's value, or the file's bytes
    std::string fileName;     // non-empty: a file part
    std::string contentType;  // for file parts; default application/octet-stream
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<FormPart> form);
    ~WebRequest();

    const std::string& url() const { return url_; }
    // Before Send. "Range" also applies to file reads.
    void SetHeader(std::string name, std::string value);
    // Before Send: stream the body into `receiver` instead of keeping it.
    void SetReceiver(std::shared_ptr<StreamReceiver> receiver);
    const std::shared_ptr<StreamReceiver>& receiver() const { return receiver_; }
    // Whole-request time limit in seconds (0: none; stalled transfers still fail after a minute).
    void SetTimeout(double seconds) { timeout_ = seconds; }
    // Before Send: a body longer than this (announced or received) fails the request with a
    // network error saying so, before more of it is kept (0: no limit).
    void SetMaxBytes(uint64_t bytes) { maxBytes_ = bytes; }

    // Starts the transfer. A request is sent once.
    void Send();
    // Stops the transfer: the request is done at once with a network error "Request aborted";
    // its receiver gets nothing more.
    void Abort();

    bool sent() const { return sent_; }
    bool isDone() const { return done_; }
    // A transport failure: no connection, reset, timeout, unreadable file, abort.
    bool networkError() const { return done_ && !error_.empty() && status_ < 400; }
    // The server answered with status 400 or above.
    bool httpError() const { return done_ && status_ >= 400; }
    bool failed() const { return networkError() || httpError(); }
    long status() const { return status_; }
    // "" on success; else what went wrong, e.g. "HTTP 404 Not Found" or "Couldn't connect to server".
    const std::string& errorText() const { return error_; }

    // The body (without a receiver).
    const std::string& text() const { return body_; }
    const std::string& bytes() const { return body_; }
    // A response header by name (case-insensitive), "" when absent.
    std::string ResponseHeader(const std::string& name) const;
    // Body bytes received so far and their fraction of the announced length (0..1; 0 when unknown).
    uint64_t receivedBytes() const { return received_; }
    float progress() const;

    // Called on the main thread once the request is done (after its receiver finished).
    void OnDone(std::function<void(WebRequest&)> fn) { onDone_ = std::move(fn); }

    // Main-thread delivery (the installed frame hook). Returns false once the request is done.
    bool Deliver();

private:
    WebRequest(std::string url, bool post);
    void Finish(std::string error);

    std::string url_;
    bool post_ = false;
    std::vector<FormPart> form_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::shared_ptr<StreamReceiver> receiver_;
    double timeout_ = 0;
    uint64_t maxBytes_ = 0;
    std::shared_ptr<detail::RequestJob> job_;
    OutsideWork work_;  // from Send until done
    std::function<void(WebRequest&)> onDone_;

    bool sent_ = false;
    bool done_ = false;
    bool receiverFailed_ = false;
    long status_ = 0;
    int64_t announced_ = -1;
    uint64_t received_ = 0;
    std::string error_;
    std::string body_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
};

// "jar:file://APP!/assets/NAME" -> "file://APP/content/NAME"; other addresses unchanged.
std::string MapPackageUrl(const std::string& url);
// The host name of an address ("" when it has none).
std::string HostOf(const std::string& url);

}  // namespace orvel::web
