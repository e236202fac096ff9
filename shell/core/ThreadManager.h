#pragma once
// Events dispatched by key on a worker thread (the process's shared worker, SharedWorker.h), in
// the order added. Their results come back as NotiData to the event's callback on the main
// thread, in the next frames. Nothing in the shell queues events, so the worker normally stays idle.
#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvel/Log.h"
#include "shell/core/Manager.h"
#include "shell/core/NotiData.h"

class SharedWorker;

struct ThreadEvent {
    std::string Key;
    std::vector<std::any> evParams;
};

class ThreadManager : public Manager {
public:
    using Callback = std::function<void(const NotiData&)>;

    ~ThreadManager() override;

    // Any thread. Events added before the worker starts wait for it.
    void AddEvent(ThreadEvent ev, Callback func);

    bool IsWorkerRunning() const { return worker_ != nullptr; }

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    struct Result {
        uint64_t id;
        std::optional<NotiData> data;  // none: no handler, the callback is only let go of
    };
    // What the worker's jobs share with the manager; it outlives the manager while jobs hold it.
    // Callbacks stay here, never on the worker: they hold script functions, which only the main
    // thread may let go of.
    struct Inbox {
        std::mutex mutex;
        std::deque<std::pair<uint64_t, ThreadEvent>> waiting;  // added before the worker was taken
        std::unordered_map<uint64_t, Callback> callbacks;
        uint64_t nextId = 1;
        std::vector<Result> results;
        bool stopped = false;
        std::shared_ptr<orvel::LogTarget> log;
    };
    static std::optional<NotiData> Dispatch(ThreadEvent& ev);
    void Send(uint64_t id, ThreadEvent ev);
    void Stop();

    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::shared_ptr<SharedWorker> worker_;  // set from OnStart until stopped
};
