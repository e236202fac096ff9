#include "shell/core/ThreadManager.h"

#include "orvel/Log.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"
#include "shell/core/SharedWorker.h"

ThreadManager::~ThreadManager() { Stop(); }

void ThreadManager::OnStart() {
    if (worker_) return;
    std::deque<std::pair<uint64_t, ThreadEvent>> waiting;
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->log = orvel::Log::ThisTarget();  // the worker's lines belong to this app's log
        inbox_->stopped = false;
        waiting.swap(inbox_->waiting);
    }
    worker_ = SharedWorker::Acquire();
    for (auto& [id, ev] : waiting) Send(id, std::move(ev));
}

void ThreadManager::OnDestroy() { Stop(); }

// After this no event of this manager is answered; jobs already posted find the inbox stopped.
void ThreadManager::Stop() {
    std::unordered_map<uint64_t, Callback> callbacks;
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->stopped = true;
        callbacks.swap(inbox_->callbacks);
        inbox_->results.clear();
    }
    worker_.reset();
}

void ThreadManager::AddEvent(ThreadEvent ev, Callback func) {
    uint64_t id;
    {
        std::lock_guard lock(inbox_->mutex);
        id = inbox_->nextId++;
        inbox_->callbacks.emplace(id, std::move(func));
        if (!worker_) {
            inbox_->waiting.emplace_back(id, std::move(ev));
            return;
        }
    }
    Send(id, std::move(ev));
}

void ThreadManager::Send(uint64_t id, ThreadEvent ev) {
    worker_->Post([inbox = inbox_, id, ev = std::move(ev)]() mutable {
        std::shared_ptr<orvel::LogTarget> log;
        {
            std::lock_guard lock(inbox->mutex);
            if (inbox->stopped) return;
            log = inbox->log;
        }
        orvel::Log::BindThread bind(log);
        std::optional<NotiData> data = Dispatch(ev);
        std::lock_guard lock(inbox->mutex);
        if (!inbox->stopped) inbox->results.push_back({id, std::move(data)});
    });
}

// The extract and download work itself is done by the update flow on the main thread; an event
// under either key is acknowledged with its parameters so that a caller can chain on it.
std::optional<NotiData> ThreadManager::Dispatch(ThreadEvent& ev) {
    const std::string& key = ev.Key;
    if (key != NotiConst::UPDATE_EXTRACT && key != NotiConst::UPDATE_DOWNLOAD) {
        orvel::Log::Warning("ThreadManager: no handler for the event \"" + key + "\"");
        return std::nullopt;
    }
    return NotiData(key, std::any(std::move(ev.evParams)));
}

void ThreadManager::OnUpdate() {
    std::vector<std::pair<Callback, NotiData>> ready;
    {
        std::lock_guard lock(inbox_->mutex);
        for (Result& result : inbox_->results) {
            auto it = inbox_->callbacks.find(result.id);
            if (it == inbox_->callbacks.end()) continue;
            Callback func = std::move(it->second);
            inbox_->callbacks.erase(it);
            if (result.data) ready.emplace_back(std::move(func), std::move(*result.data));
        }
        inbox_->results.clear();
    }
    for (auto& [func, data] : ready)
        if (func) func(data);
}

// Base's typed accessor, defined where the manager's type is complete.
ThreadManager* Base::ThreadMgr() { return Cached(m_ThreadMgr, ManagerName::Thread); }
