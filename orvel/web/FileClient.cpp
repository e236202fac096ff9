#include "orvel/web/FileClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "orvel/Engine.h"
#include "orvel/OutsideWork.h"
#include "orvel/web/CurlWorker.h"
#include "orvel/web/Md5Stream.h"

namespace orvel::web {

class FileJob;

struct FileClient::State {
    std::mutex mutex;                // guards current
    std::recursive_mutex events;     // held while an event runs; Cancel and the destructor wait on it
    std::shared_ptr<FileJob> current;
    bool alive = true;
    std::shared_ptr<OutsideWorkCount> outsideWork;  // of the engine the client was made in
    // That engine: events run on the transfer thread with it current (its statics, its log). It
    // outlives every event: its objects (and so this client) go before it, and an event runs
    // only while the client is alive.
    Engine* engine = nullptr;
};

namespace {
// Runs an event with the client's engine current on this (the transfer) thread.
template <class F>
void AsTheApp(Engine* engine, F&& event) {
    if (!engine) return event();
    Engine::Scope scope(*engine);
    event();
}
}  // namespace

class FileJob : public detail::Job {
public:
    FileJob(std::shared_ptr<FileClient::State> state, std::string path, FileEvents events, FileOptions options)
        : state_(std::move(state)), path_(std::move(path)), events_(std::move(events)), options_(options),
          work_(state_->outsideWork) {}
    ~FileJob() override {
        Close();
        if (headers_) curl_slist_free_all(headers_);
    }

    // On the worker, before the transfer is added: the range depends on the file's length.
    bool Open() {
        bool keep = options_.resume && !options_.ifRange.empty();
        // O_NOFOLLOW: a link planted under the temporary name is not written through.
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (keep ? 0 : O_TRUNC), 0644);
        if (fd_ < 0) {
            writeErrno_ = errno;
            return false;
        }
        if (options_.md5) md5_ = std::make_unique<Md5Stream>();
        if (keep) {
            off_t end = ::lseek(fd_, 0, SEEK_END);
            if (end > 0 && !HashKept(uint64_t(end))) return false;
            offset_ = end > 0 ? uint64_t(end) : 0;
        }
        if (offset_ > 0) {
            range_ = std::to_string(offset_) + "-";
            curl_easy_setopt(easy_, CURLOPT_RANGE, range_.c_str());
            headers_ = curl_slist_append(headers_, ("If-Range: " + options_.ifRange).c_str());
            curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        }
        return true;
    }
    int Close() {
        if (fd_ < 0) return 0;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

    void FailToOpen() {
        FileResult r;
        r.error = ErrorForErrno(writeErrno_);
        r.message = "cannot create " + path_ + ": " + std::strerror(writeErrno_);
        Complete(r);
    }

    static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
        return static_cast<FileJob*>(self)->Write(data, size * n);
    }
    static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
        static_cast<FileJob*>(self)->Header(std::string_view(data, size * n));
        return size * n;
    }

    void Finished(int code, const char* errorBuffer) override {
        if (!statusKnown_) {
            ReadStatus();
            // An empty body: nothing was written, but the kept bytes may still have to go.
            if (code == CURLE_OK && status_ < 400 && !StartBody()) code = CURLE_WRITE_ERROR;
        }
        if (code == CURLE_OK && status_ == 416 && offset_ > 0) {
            // "bytes */N": the file holds all N bytes already, or the kept bytes are not this file.
            if (contentRange_ == "bytes */" + std::to_string(offset_)) {
                status_ = 206;
                resumed_ = true;
            } else {
                Restart();
            }
        }
        FileResult r;
        r.status = status_;
        r.bytes = offset_ + written_;
        r.resumed = resumed_;
        if (Close() != 0 && code == CURLE_OK) {
            writeErrno_ = errno;
            code = CURLE_WRITE_ERROR;
        }
        if (writeErrno_ != 0) {
            r.error = ErrorForErrno(writeErrno_);
            r.message = (r.error == FileError::NoSpace ? "not enough space to write " : "cannot write ") + path_ + ": " +
                        std::strerror(writeErrno_);
        } else if (code != CURLE_OK) {
            r.error = FileError::Network;
            r.message = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(CURLcode(code));
        } else if (status_ >= 400) {
            r.error = FileError::Http;
            r.message = "HTTP " + std::to_string(status_);
        } else if (md5_) {
            r.md5 = md5_->Final();
        }
        md5_.reset();
        Complete(r);
    }

    const std::string& path() const { return path_; }
    void EndWork() { work_.End(); }

private:
    static FileError ErrorForErrno(int e) {
        return e == ENOSPC || e == EDQUOT ? FileError::NoSpace : FileError::Write;
    }

    // Feeds the bytes kept from an earlier transfer to the digest.
    bool HashKept(uint64_t length) {
        if (!md5_) return true;
        char buffer[1 << 16];
        for (uint64_t at = 0; at < length;) {
            ssize_t n = ::pread(fd_, buffer, size_t(std::min<uint64_t>(sizeof buffer, length - at)), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeErrno_ = n < 0 ? errno : EIO;
                return false;
            }
            md5_->Update(buffer, size_t(n));
            at += uint64_t(n);
        }
        return true;
    }

    // The kept bytes are not part of this answer: empty the file and the digest.
    void Restart() {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) writeErrno_ = errno;
        if (md5_) md5_ = std::make_unique<Md5Stream>();
        offset_ = 0;
        resumed_ = false;
    }

    void Header(std::string_view line) {
        if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after a redirect or 100 Continue)
            etag_.clear(), lastModified_.clear(), contentRange_.clear();
            return;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        auto trim = [](std::string_view v) {
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
            return std::string(v);
        };
        std::string name = trim(line.substr(0, colon));
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == "etag") etag_ = trim(line.substr(colon + 1));
        else if (name == "last-modified") lastModified_ = trim(line.substr(colon + 1));
        else if (name == "content-range") contentRange_ = trim(line.substr(colon + 1));
    }

    void ReadStatus() {
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        announced_ = length;
        statusKnown_ = true;
    }

    // At the first bytes of a good answer: keep or drop the bytes from before, and say which
    // version of the file this is. False when the answer cannot continue the file.
    bool StartBody() {
        if (offset_ > 0) {
            if (status_ == 206 && contentRange_.rfind("bytes " + std::to_string(offset_) + "-", 0) == 0) {
                resumed_ = true;
                if (announced_ >= 0) announced_ += int64_t(offset_);
            } else if (status_ == 206) {
                Restart();  // a range other than the one asked for
                writeErrno_ = writeErrno_ ? writeErrno_ : EIO;
                return false;
            } else {
                Restart();  // the whole file: it changed on the server, or ranges are not served
            }
        }
        if (events_.validated) {
            // A weak ETag cannot guard a range request.
            std::string validator = !etag_.empty() && etag_.rfind("W/", 0) != 0 ? etag_ : lastModified_;
            std::lock_guard events(state_->events);
            if (IsCurrent()) AsTheApp(state_->engine, [&] { events_.validated(validator); });
        }
        return true;
    }

    size_t Write(const char* data, size_t n) {
        if (!statusKnown_) {
            ReadStatus();
            if (status_ < 400 && !StartBody()) return 0;
        }
        if (status_ >= 400) return n;  // an error page is not the file
        size_t off = 0;
        while (off < n) {
            ssize_t w = ::write(fd_, data + off, n - off);
            if (w < 0) {
                if (errno == EINTR) continue;
                writeErrno_ = errno;
                return 0;  // fails the transfer with a write error
            }
            off += size_t(w);
        }
        if (md5_) md5_->Update(data, n);
        written_ += n;
        if (events_.progress) {
            std::lock_guard events(state_->events);
            if (IsCurrent()) AsTheApp(state_->engine, [&] { events_.progress(offset_ + written_, announced_); });
        }
        return n;
    }

    bool IsCurrent() {
        std::lock_guard lock(state_->mutex);
        return state_->alive && state_->current.get() == this;
    }

    void Complete(const FileResult& r) {
        std::lock_guard events(state_->events);
        bool current = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->alive && state_->current.get() == this) {
                current = true;
                keepAlive_ = std::move(state_->current);  // the client is idle before the event runs
            }
        }
        work_.End();
        if (current && events_.completed) AsTheApp(state_->engine, [&] { events_.completed(r); });
        keepAlive_.reset();
    }

    std::shared_ptr<FileClient::State> state_;
    std::string path_;
    FileEvents events_;
    FileOptions options_;
    int fd_ = -1;
    int writeErrno_ = 0;
    std::unique_ptr<Md5Stream> md5_;
    bool statusKnown_ = false;
    long status_ = 0;
    int64_t announced_ = -1;
    uint64_t written_ = 0;
    uint64_t offset_ = 0;  // bytes kept from an earlier transfer
    bool resumed_ = false;
    std::string range_;
    curl_slist* headers_ = nullptr;
    std::string etag_, lastModified_, contentRange_;
    std::shared_ptr<FileJob> keepAlive_;
    OutsideWork work_;
};

FileClient::FileClient() : state_(std::make_shared<State>()) {
    if (Engine::HasCurrent()) {
        state_->outsideWork = Engine::Current().outsideWork();
        state_->engine = &Engine::Current();
    }
}

FileClient::~FileClient() { Shutdown(); }

void FileClient::Shutdown() {
    Cancel();
    std::lock_guard events(state_->events);
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
}

bool FileClient::Start(const std::string& url, const std::string& path, FileEvents events, FileOptions options) {
    auto job = std::make_shared<FileJob>(state_, path, std::move(events), options);
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->alive || state_->current) return false;
        state_->current = job;
    }
    CURL* easy = job->easy();
    detail::ConfigureEasy(easy, const_cast<char*>(job->errorBuffer()), false);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FileJob::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FileJob::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    auto& worker = detail::CurlWorker::Get();
    // Opening on the worker keeps it in order with the close of a cancelled transfer.
    worker.Post([job, &worker] {
        if (!job->Open()) {
            job->FailToOpen();
            return;
        }
        worker.Add(job);
    });
    return true;
}

void FileClient::Cancel() {
    std::lock_guard events(state_->events);
    std::shared_ptr<FileJob> job;
    {
        std::lock_guard lock(state_->mutex);
        job = std::move(state_->current);
    }
    if (!job) return;
    job->EndWork();
    auto& worker = detail::CurlWorker::Get();
    worker.Remove(job);
    worker.Post([job] { job->Close(); });
}

bool FileClient::busy() const {
    std::lock_guard lock(state_->mutex);
    return state_->current != nullptr;
}

}  // namespace orvel::web
