#include "orvel/web/FileClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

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
};

class FileJob : public detail::Job {
public:
    FileJob(std::shared_ptr<FileClient::State> state, std::string path, FileEvents events, FileOptions options)
        : state_(std::move(state)), path_(std::move(path)), events_(std::move(events)), options_(options),
          work_(state_->outsideWork) {}
    ~FileJob() override { Close(); }

    bool Open() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            writeErrno_ = errno;
            return false;
        }
        if (options_.md5) md5_ = std::make_unique<Md5Stream>();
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

    void Finished(int code, const char* errorBuffer) override {
        FileResult r;
        r.status = status_;
        r.bytes = written_;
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

    size_t Write(const char* data, size_t n) {
        if (!statusKnown_) {
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
            curl_off_t length = -1;
            curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            announced_ = length;
            statusKnown_ = true;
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
            if (IsCurrent()) events_.progress(written_, announced_);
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
        if (current && events_.completed) events_.completed(r);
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
    std::shared_ptr<FileJob> keepAlive_;
    OutsideWork work_;
};

FileClient::FileClient() : state_(std::make_shared<State>()) {
    if (Engine::HasCurrent()) state_->outsideWork = Engine::Current().outsideWork();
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
