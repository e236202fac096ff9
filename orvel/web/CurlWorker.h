#pragma once
// The one libcurl multi handle of the process and the worker thread that drives it. Every HTTP
// transfer of the engine (web requests, the file client) runs here, so connections and DNS
// answers are reused across all of them. Internal to orvel/web.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

typedef void CURL;

namespace orvel::web::detail {

// A transfer the worker drives. Its easy handle is configured by the owner before Add; the worker
// calls Finished once, on its thread, after removing the handle from the multi handle.
class Job {
public:
    virtual ~Job();
    CURL* easy() const { return easy_; }
    const char* errorBuffer() const { return errorBuffer_; }
    virtual void Finished(int curlCode, const char* errorBuffer) = 0;
    // Adds the transfer's body bytes to the count of the engine that made the job.
    void CountDownload(uint64_t bytes) {
        if (downloaded_) downloaded_->fetch_add(bytes, std::memory_order_relaxed);
    }

protected:
    Job();
    CURL* easy_ = nullptr;
    char errorBuffer_[256] = {};

private:
    std::shared_ptr<std::atomic<uint64_t>> downloaded_;
};

class CurlWorker {
public:
    static CurlWorker& Get();

    // Runs fn on the worker thread, in posting order. Safe from any thread, the worker included.
    void Post(std::function<void()> fn);
    // Starts the job (on the worker). A job may be added once.
    void Add(std::shared_ptr<Job> job);
    // Stops the job without calling Finished. Pending Post-ed work runs first.
    void Remove(std::shared_ptr<Job> job);
    // Resumes a job whose write callback paused it.
    void Resume(std::shared_ptr<Job> job);

    bool OnWorkerThread() const;

    struct Impl;

private:
    CurlWorker();
    std::unique_ptr<Impl> impl_;
};

// Common easy-handle settings: protocols, verification, timeouts, error buffer.
void ConfigureEasy(CURL* easy, char* errorBuffer, bool allowFile);

}  // namespace orvel::web::detail
