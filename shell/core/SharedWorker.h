#pragma once
// One worker thread for the whole process, shared by the ThreadManager of every engine (a swarm
// hosts thousands of engines; a thread each would be thousands of idle threads). Jobs run one at
// a time, in the order posted. The thread runs while somebody holds the worker: the first holder
// starts it, the last one to let go stops it after the jobs already posted.
#include <functional>
#include <memory>

class SharedWorker {
public:
    virtual ~SharedWorker() = default;
    // Any thread. A job binds its own log (orvel::Log::BindThread) when it writes lines.
    virtual void Post(std::function<void()> job) = 0;

    // The process's worker, started when nobody held it.
    static std::shared_ptr<SharedWorker> Acquire();
};
