#pragma once
// A worker thread that takes events from a locked queue and dispatches them by key. Its results
// come back as NotiData to the event's callback on the main thread, in the next frames.
// Nothing in the shell queues events, so the worker normally stays idle.
#include <any>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/Manager.h"
#include "shell/core/NotiData.h"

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

    bool IsWorkerRunning() const { return worker_.joinable(); }

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    struct Pending {
        ThreadEvent ev;
        Callback func;
    };
    struct Result {
        NotiData data;
        Callback func;
    };
    void Work();
    void Dispatch(Pending& pending);
    void Stop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> events_;
    std::vector<Result> results_;
    bool stop_ = false;
    std::thread worker_;
};
