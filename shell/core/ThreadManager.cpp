#include "shell/core/ThreadManager.h"

#include "orvel/Log.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"

ThreadManager::~ThreadManager() { Stop(); }

void ThreadManager::OnStart() {
    // The worker's lines belong to this app's log.
    if (!worker_.joinable())
        worker_ = std::thread([this, log = orvel::Log::ThisTarget()] {
            orvel::Log::BindThread bind(log);
            Work();
        });
}

void ThreadManager::OnDestroy() { Stop(); }

void ThreadManager::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ThreadManager::AddEvent(ThreadEvent ev, Callback func) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(ev), std::move(func)});
    }
    wake_.notify_one();
}

void ThreadManager::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !events_.empty(); });
        if (stop_) return;
        Pending pending = std::move(events_.front());
        events_.pop_front();
        lock.unlock();
        Dispatch(pending);
        lock.lock();
    }
}

// The extract and download work itself is done by the update flow on the main thread; an event
// under either key is acknowledged with its parameters so that a caller can chain on it.
void ThreadManager::Dispatch(Pending& pending) {
    const std::string& key = pending.ev.Key;
    if (key != NotiConst::UPDATE_EXTRACT && key != NotiConst::UPDATE_DOWNLOAD) {
        orvel::Log::Warning("ThreadManager: no handler for the event \"" + key + "\"");
        return;
    }
    std::any params = std::move(pending.ev.evParams);
    std::lock_guard lock(mutex_);
    results_.push_back({NotiData(key, std::move(params)), std::move(pending.func)});
}

void ThreadManager::OnUpdate() {
    std::vector<Result> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(results_);
    }
    for (auto& result : ready)
        if (result.func) result.func(result.data);
}

// Base's typed accessor, defined where the manager's type is complete.
ThreadManager* Base::ThreadMgr() { return Cached(m_ThreadMgr, ManagerName::Thread); }
