#include "shell/core/SharedWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Worker final : public SharedWorker {
public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // The last holder may be a job of this very worker: it cannot wait for itself.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
    void Post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and everything posted has run
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;  // last: starts once the worker is complete
};

// The running worker, if anybody holds it: shared by every engine of the process, under its lock.
struct Running {
    std::mutex mutex;
    std::weak_ptr<Worker> worker;
};

Running& TheRunning() {
    static Running running;
    return running;
}

}  // namespace

std::shared_ptr<SharedWorker> SharedWorker::Acquire() {
    Running& running = TheRunning();
    std::lock_guard lock(running.mutex);
    std::shared_ptr<Worker> worker = running.worker.lock();
    if (!worker) {
        worker = std::make_shared<Worker>();
        running.worker = worker;
    }
    return worker;
}
