/*
 * Runs the process's libcurl transfers on one background thread. Callers on other threads queue
 * closures through Post; the loop runs them, drives the multi handle, hands finished transfers
 * back through Job::Finished, then sleeps until there is traffic or new work. Only the queue needs
 * the mutex, because the multi handle's transfers and the table of active jobs are touched on the
 * worker thread alone. Setup must be done before a job is added.
 */
#include "orvel/web/CurlWorker.h"

#include <curl/curl.h>

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/web/WebTraffic.h"

namespace orvel::web {

uint64_t DownloadedBytes() {
    if (!Engine::HasCurrent()) return 0;
    return Engine::Current().downloadedBytes()->load(std::memory_order_relaxed);
}

}  // namespace orvel::web

namespace orvel::web::detail {

Job::Job() {
    easy_ = curl_easy_init();
    // Jobs keep the counter alive past their engine.
    if (Engine::HasCurrent()) downloaded_ = Engine::Current().downloadedBytes();
}
Job::~Job() {
    if (easy_) curl_easy_cleanup(easy_);
}

struct CurlWorker::Impl {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // Holding the job here keeps its easy handle alive for as long as the multi handle uses it.
    std::unordered_map<CURL*, std::shared_ptr<Job>> active;
    std::thread thread;

    void Loop() {
        std::vector<std::function<void()>> batch;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                // Swapping lets the closures run without the lock. They may call Post themselves,
                // as FileClient's opening step does through Add, and would deadlock on this mutex
                // otherwise.
                batch.swap(posted);
            }
            for (auto& fn : batch) fn();
            batch.clear();

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                // Read before the handle is removed, since libcurl frees the message with it.
                CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi, easy);
                auto it = active.find(easy);
                if (it == active.end()) continue;
                auto job = std::move(it->second);
                active.erase(it);
                // Counted before Finished, so a completion event already sees these bytes in the
                // total. Failed transfers count too.
                curl_off_t received = 0;
                if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK && received > 0)
                    job->CountDownload(uint64_t(received));
                job->Finished(int(code), job->errorBuffer());
            }
            {
                std::lock_guard lock(mutex);
                // Finished may have queued more work, so go round again without waiting.
                if (!posted.empty()) continue;
            }
            // Sleeps for at most a second. A Post arriving after the check above still ends the
            // wait, because libcurl remembers a wakeup sent before the poll.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

CurlWorker::CurlWorker() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    // Loopback and content servers answer many small files: keep connections for reuse.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 16L);
    // Started last, because the loop uses the multi handle at once.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Loop(); });
    // The worker lives as long as the process: transfers may finish while engines come and go.
    impl_->thread.detach();
}

CurlWorker& CurlWorker::Get() {
    // Never deleted, so the detached thread cannot outlive the state it points to.
    static CurlWorker* worker = new CurlWorker();
    return *worker;
}

void CurlWorker::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->posted.push_back(std::move(fn));
    }
    curl_multi_wakeup(impl_->multi);
}

void CurlWorker::Add(std::shared_ptr<Job> job) {
    Post([impl = impl_.get(), job = std::move(job)]() mutable {
        CURL* easy = job->easy();
        if (!easy) {
            job->Finished(CURLE_FAILED_INIT, "cannot create a transfer");
            return;
        }
        // Entered before the handle is added and taken out again if adding fails, so that Finished
        // runs with the job no longer listed.
        impl->active[easy] = job;
        CURLMcode rc = curl_multi_add_handle(impl->multi, easy);
        if (rc != CURLM_OK) {
            impl->active.erase(easy);
            job->Finished(CURLE_FAILED_INIT, curl_multi_strerror(rc));
        }
    });
}

void CurlWorker::Remove(std::shared_ptr<Job> job) {
    Post([impl = impl_.get(), job = std::move(job)] {
        auto it = impl->active.find(job->easy());
        // The job has already finished or was never started.
        if (it == impl->active.end()) return;
        curl_multi_remove_handle(impl->multi, job->easy());
        impl->active.erase(it);
    });
}

void CurlWorker::Resume(std::shared_ptr<Job> job) {
    Post([impl = impl_.get(), job = std::move(job)] {
        if (impl->active.count(job->easy())) curl_easy_pause(job->easy(), CURLPAUSE_CONT);
    });
}

bool CurlWorker::OnWorkerThread() const { return std::this_thread::get_id() == impl_->thread.get_id(); }

void ConfigureEasy(CURL* easy, char* errorBuffer, bool allowFile) {
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for timeouts, which do not work reliably with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowFile ? "http,https,file" : "http,https");
    // Leaves out "file" even when allowFile is true, so a server cannot redirect a transfer to a
    // local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Certificates and host names are always checked.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that delivers nothing for a minute is dead.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "GameShell/1.0");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
}

}  // namespace orvel::web::detail
