/*
 * Carries web requests between the main thread and the transfer worker. Send checks the address,
 * fills a libcurl handle held by a RequestJob and hands the job to CurlWorker; the callbacks then
 * collect status, headers and body in the job under its mutex. Once per frame WebSystem calls
 * Deliver on the requests in flight, which takes what has arrived, feeds the receiver or keeps the
 * body, and ends the request through Finish. A request's own fields have no lock, so they belong
 * to the main thread alone. Small helpers map package addresses and extract host names.
 */
#include "orvel/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Text.h"
#include "orvel/web/CurlWorker.h"

namespace orvel::web {
namespace detail {

namespace {
// A streaming receive pauses the transfer while this much is waiting for the main thread.
constexpr size_t kMaxPending = 8u << 20;

bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, so a char above 127 has to pass
               // through unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The worker's side of one request. Everything below the mutex is shared with the main thread.
class RequestJob : public Job {
public:
    // The block size is raised to at least 1, because with 0 the splitting loop in Write would add
    // empty blocks forever.
    RequestJob(bool streaming, size_t blockSize, bool isFile, bool ranged, uint64_t maxBytes)
        : streaming_(streaming), blockSize_(std::max<size_t>(blockSize, 1)), isFile_(isFile), ranged_(ranged),
          maxBytes_(maxBytes) {}
    // The easy handle goes first: it still refers to the form and the header list, which libcurl
    // does not copy.
    ~RequestJob() override {
        if (easy_) curl_easy_cleanup(easy_);
        easy_ = nullptr;
        if (mime_) curl_mime_free(mime_);
        if (headers_) curl_slist_free_all(headers_);
    }

    curl_mime* mime_ = nullptr;
    curl_slist* headers_ = nullptr;

    struct Response {
        long status = 0;
        int64_t announced = -1;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // Main-thread view of what arrived since the last call.
    struct Update {
        bool responseNew = false;
        Response response;
        std::deque<std::string> chunks;
        std::string body;
        uint64_t received = 0;
        bool finished = false;
        int code = 0;
        std::string error;
        bool resume = false;
    };

    // Empties the job into u under the lock. Blocks are handed over even when partly filled, while
    // a kept body moves only once the transfer has finished. The response is reported once, and
    // copied because Write goes on reading its status and announced length.
    void Take(Update& u) {
        std::lock_guard lock(mutex_);
        if (responseReady_ && !responseTaken_) {
            u.responseNew = true;
            u.response = response_;
            responseTaken_ = true;
        }
        u.chunks.swap(chunks_);
        pending_ = 0;
        u.received = received_;
        // Taking the blocks made room again. The caller does the actual resuming, after this lock
        // has been released.
        if (paused_) {
            paused_ = false;
            u.resume = true;
        }
        if (finished_) {
            u.finished = true;
            u.code = code_;
            u.error = error_;
            u.body = std::move(body_);
        }
    }

    static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
        return static_cast<RequestJob*>(self)->Write(data, size * n);
    }
    static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
        static_cast<RequestJob*>(self)->Header(std::string_view(data, size * n));
        return size * n;
    }

    void Finished(int code, const char* errorBuffer) override {
        std::lock_guard lock(mutex_);
        // An answer without a body never reaches Write, so its status and headers are captured
        // here at the latest.
        ReadyResponse();
        finished_ = true;
        code_ = code;
        // Refusing data in Write makes libcurl report a plain write error; the limit's own text
        // takes precedence over that.
        if (tooLarge_) error_ = "the answer is larger than the limit of " + std::to_string(maxBytes_) + " bytes";
        else if (code != CURLE_OK) error_ = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(CURLcode(code));
    }

private:
    // Called with mutex_ held.
    void ReadyResponse() {
        // Runs at the first body bytes or at the end, whichever comes first, and does nothing
        // until a new status line clears the flag.
        if (responseReady_) return;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        // File reads have no HTTP status, so one is made up from whether a range was asked for. An
        // unreadable file gets it too; its error text is what marks the request as failed.
        if (isFile_) status = ranged_ ? 206 : 200;
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response_.status = status;
        response_.announced = length;
        response_.headers = std::move(pendingHeaders_);
        responseReady_ = true;
    }

    // Returns n when the bytes are accepted; any other result makes libcurl fail or pause the
    // transfer.
    size_t Write(const char* data, size_t n) {
        std::lock_guard lock(mutex_);
        ReadyResponse();
        // With a limit of 100 and 90 bytes received, a further 16 fail the transfer before any of
        // them is stored. The announced length is tested for being positive first, since -1 would
        // turn into a huge unsigned number. Error answers are exempt, so they are reported by
        // their HTTP status.
        if (maxBytes_ && response_.status < 400 &&
            (received_ + n > maxBytes_ || (response_.announced > 0 && uint64_t(response_.announced) > maxBytes_))) {
            tooLarge_ = true;
            return 0;  // fails the transfer
        }
        if (streaming_) {
            if (response_.status >= 400) return n;  // an error page never reaches the receiver
            // Checked before anything is stored: libcurl keeps a paused piece and passes all of it
            // again after resuming, so storing part of it here would duplicate bytes. One accepted
            // piece may still carry pending_ past the limit.
            if (pending_ >= kMaxPending) {
                paused_ = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            size_t off = 0;
            // Fills the last block before opening another. With a block size of 10 and 4 bytes in
            // the last block, 25 new bytes are split into 6, 10 and 9.
            while (off < n) {
                if (chunks_.empty() || chunks_.back().size() >= blockSize_) {
                    chunks_.emplace_back();
                    chunks_.back().reserve(blockSize_);
                }
                std::string& back = chunks_.back();
                size_t take = std::min(n - off, blockSize_ - back.size());
                back.append(data + off, take);
                off += take;
            }
            pending_ += n;
        } else {
            body_.append(data, n);
        }
        received_ += n;
        return n;
    }

    void Header(std::string_view line) {
        std::lock_guard lock(mutex_);
        if (line.rfind("HTTP/", 0) == 0) {
            pendingHeaders_.clear();  // a new response (after a redirect or 100 Continue)
            responseReady_ = false;
            return;
        }
        auto colon = line.find(':');
        // The blank line that ends a header section has no colon and is dropped here. Splitting at
        // the first colon leaves later ones, as in a time of day, in the value.
        if (colon == std::string_view::npos) return;
        pendingHeaders_.emplace_back(text::Trim(line.substr(0, colon)), text::Trim(line.substr(colon + 1)));
    }

    const bool streaming_;
    const size_t blockSize_;
    const bool isFile_;
    const bool ranged_;
    const uint64_t maxBytes_;
    bool tooLarge_ = false;

    std::mutex mutex_;
    Response response_;
    std::vector<std::pair<std::string, std::string>> pendingHeaders_;
    bool responseReady_ = false;
    bool responseTaken_ = false;
    std::deque<std::string> chunks_;
    // Bytes in chunks_ not yet taken by the main thread; it drives the pausing.
    size_t pending_ = 0;
    bool paused_ = false;
    std::string body_;
    // Body bytes accepted so far. Paused or refused pieces are not counted, nor are error pages
    // when streaming.
    uint64_t received_ = 0;
    bool finished_ = false;
    int code_ = 0;
    std::string error_;
};

}  // namespace detail

namespace {

// Per app: the requests in flight, delivered once per frame before the components update.
struct WebSystem {
    // These references keep a sent request alive until it is done, even if its caller has dropped
    // it.
    std::vector<std::shared_ptr<WebRequest>> inflight;
    WebSystem() {
        // The hook holds a plain pointer to this object, which therefore must not move or go away
        // while the hook can run.
        Engine::Current().AddFrameHook(FramePhase::BeforeUpdate, [this] { DeliverAll(); });
    }
    void DeliverAll() {
        if (inflight.empty()) return;
        // Completions may send new requests; those join the list for the next frame.
        auto batch = std::move(inflight);
        // A moved-from vector has unspecified contents, and Send may append to this one during the
        // loop below.
        inflight.clear();
        std::vector<std::shared_ptr<WebRequest>> keep;
        for (auto& r : batch)
            if (r->Deliver()) keep.push_back(r);
        // Requests sent during the loop go behind the older ones, which keeps delivery in sending
        // order.
        keep.insert(keep.end(), inflight.begin(), inflight.end());
        inflight = std::move(keep);
    }
};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An empty phrase makes Deliver report the bare number, such as "HTTP 418".
const char* ReasonPhrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace

// Reaching for the engine's WebSystem is enough, as its constructor adds the frame hook.
void Install(Engine& engine) { engine.Statics<WebSystem>(); }

std::string MapPackageUrl(const std::string& url) {
    static constexpr std::string_view kJar = "jar:file://";
    static constexpr std::string_view kAssets = "!/assets";
    if (!StartsWith(url, kJar)) return url;
    auto bang = url.find(kAssets, kJar.size());
    if (bang == std::string::npos) return url;
    std::string app = url.substr(kJar.size(), bang - kJar.size());
    std::string rest = url.substr(bang + kAssets.size());  // "" or "/NAME"
    return "file://" + app + "/content" + rest;
}

std::string HostOf(const std::string& url) {
    auto scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User information is cut off before the port is looked for, as it may hold a colon itself:
    // "user:pw@host:80" becomes "host:80", then "host".
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 address contains colons, so it is taken whole: "[::1]:80" gives "::1".
    // Without the closing bracket there is no host.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    if (auto colon = authority.find(':'); colon != std::string::npos) authority.resize(colon);
    return authority;
}

WebRequest::WebRequest(std::string url, bool post) : url_(std::move(url)), post_(post) {}
WebRequest::~WebRequest() {
    if (sent_ && !done_ && job_) detail::CurlWorker::Get().Remove(job_);
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), false));
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, std::vector<FormPart> form) {
    auto r = std::shared_ptr<WebRequest>(new WebRequest(std::move(url), true));
    r->form_ = std::move(form);
    return r;
}

// Replaces a header whose name differs only in case, so each name is sent once, in its first
// spelling.
void WebRequest::SetHeader(std::string name, std::string value) {
    for (auto& h : headers_)
        if (detail::IEquals(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetReceiver(std::shared_ptr<StreamReceiver> receiver) { receiver_ = std::move(receiver); }

// When a header was sent several times, the first one is returned.
std::string WebRequest::ResponseHeader(const std::string& name) const {
    for (auto& h : responseHeaders_)
        if (detail::IEquals(h.first, name)) return h.second;
    return "";
}

// Reads 1 for any finished request, failed ones included. The cap covers a body that outgrows its
// announced length.
float WebRequest::progress() const {
    if (done_) return 1.0f;
    if (announced_ <= 0) return 0.0f;
    return std::min(1.0f, float(double(received_) / double(announced_)));
}

void WebRequest::Send() {
    if (sent_) {
        Log::Warning("WebRequest: " + url_ + " was sent already; make a new request to send again");
        return;
    }
    // Set before the checks, so a request that fails one of them is used up as well. Those
    // failures call the OnDone function from inside Send.
    sent_ = true;
    if (!Engine::HasCurrent()) {
        Finish("no engine is running; web requests are delivered by the engine's frames");
        return;
    }
    std::string address = MapPackageUrl(url_);
    bool isFile = StartsWith(address, "file://");
    bool isHttp = StartsWith(address, "http://") || StartsWith(address, "https://");
    if (!isFile && !isHttp) {
        Finish("unsupported address \"" + url_ + "\"; use http://, https://, file:// or jar:file://");
        return;
    }
    std::string range;
    // libcurl wants the range without its unit: "bytes=0-99" becomes "0-99". Only file reads use
    // it; over HTTP the header is sent as it stands.
    for (auto& h : headers_)
        if (detail::IEquals(h.first, "Range") && StartsWith(h.second, "bytes=")) range = h.second.substr(6);

    job_ = std::make_shared<detail::RequestJob>(receiver_ != nullptr, receiver_ ? receiver_->blockSize() : 0, isFile,
                                                isFile && !range.empty(), maxBytes_);
    CURL* easy = job_->easy();
    if (!easy) {
        Finish("cannot create a transfer");
        return;
    }
    detail::ConfigureEasy(easy, const_cast<char*>(job_->errorBuffer()), true);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &detail::RequestJob::OnWrite);
    // libcurl gets a bare pointer here, so the job has to outlive the transfer.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &detail::RequestJob::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job_.get());
    if (timeout_ > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeout_ * 1000));
    if (isFile) {
        if (!range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    } else {
        for (auto& [name, value] : headers_) job_->headers_ = curl_slist_append(job_->headers_, (name + ": " + value).c_str());
        if (job_->headers_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job_->headers_);
    }
    if (post_) {
        curl_mime* mime = curl_mime_init(easy);
        job_->mime_ = mime;
        for (auto& part : form_) {
            curl_mimepart* p = curl_mime_addpart(mime);
            curl_mime_name(p, part.name.c_str());
            // The explicit size lets a value contain zero bytes.
            curl_mime_data(p, part.value.data(), part.value.size());
            if (!part.fileName.empty()) {
                curl_mime_filename(p, part.fileName.c_str());
                curl_mime_type(p, part.contentType.empty() ? "application/octet-stream" : part.contentType.c_str());
            }
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }
    Engine::Current().Statics<WebSystem>().inflight.push_back(shared_from_this());
    work_ = OutsideWork::Begin();
    // Comes last, because the worker may run the callbacks as soon as it has the job, and the
    // handle must be fully set up by then.
    detail::CurlWorker::Get().Add(job_);
}

void WebRequest::Abort() {
    if (done_) return;
    if (sent_ && job_) detail::CurlWorker::Get().Remove(job_);
    Finish("Request aborted");
}

// The single way to be done; the first call wins, so a late result cannot replace an abort. It
// also runs for requests that failed before work_ began.
void WebRequest::Finish(std::string error) {
    if (done_) return;
    error_ = std::move(error);
    done_ = true;
    work_.End();
    if (onDone_) {
        // Moved out before the call, so whatever the function captured, perhaps the request
        // itself, is released once it returns.
        auto fn = std::move(onDone_);
        fn(*this);
    }
}

// Order matters: response first, then blocks, then the end, since one update may carry all three.
// Returning false makes WebSystem drop the request.
bool WebRequest::Deliver() {
    if (done_) return false;
    if (!job_) return false;
    detail::RequestJob::Update u;
    job_->Take(u);
    // Resumed before the blocks are handled, so the transfer can go on while the receiver works.
    if (u.resume) detail::CurlWorker::Get().Resume(job_);
    if (u.responseNew) {
        status_ = u.response.status;
        announced_ = u.response.announced;
        responseHeaders_ = std::move(u.response.headers);
        if (receiver_ && status_ < 400) receiver_->OnResponse(status_, announced_);
    }
    received_ = u.received;
    if (receiver_) {
        for (auto& chunk : u.chunks) {
            if (receiverFailed_ || chunk.empty()) continue;
            if (!receiver_->OnBlock(chunk.data(), chunk.size())) {
                receiverFailed_ = true;
                detail::CurlWorker::Get().Remove(job_);
                Finish("the receiver refused a block of " + url_);
                return false;
            }
        }
    }
    if (!u.finished) return true;
    body_ = std::move(u.body);
    std::string error = u.error;
    // To libcurl an answer of 400 or above is a completed transfer, so the error text is made
    // here. If the transfer itself failed, libcurl's text stays.
    if (u.code == CURLE_OK && status_ >= 400) {
        error = "HTTP " + std::to_string(status_);
        if (const char* reason = ReasonPhrase(status_); *reason) error += std::string(" ") + reason;
    }
    if (error.empty() && receiver_) receiver_->OnFinished();
    Finish(std::move(error));
    return false;
}

}  // namespace orvel::web
