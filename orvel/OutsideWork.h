#pragma once
// Work the app waits on from outside the frame loop: a web request, a download, a socket that
// connects or is connected, a question on the terminal. Each raises the engine's count while it
// is in flight. Under a fixed step the frame loop paces frames to the real clock while the count
// is above zero, so game time never runs ahead of the world (a script's 5 s timeout is then 5
// real seconds); with nothing in flight it runs unpaced.
//
//   work_ = orvel::OutsideWork::Begin();   // on the main thread, while the engine runs
//   ...
//   work_.End();                           // from any thread; destroying it ends it too
#include <atomic>
#include <memory>

namespace orvel {

// The engine's count of outside work in flight.
class OutsideWorkCount {
public:
    int inFlight() const { return count_.load(std::memory_order_relaxed); }

private:
    friend class OutsideWork;
    std::atomic<int> count_{0};
};

// One piece of outside work in flight; it ends once, when End is called or it is destroyed.
// It keeps the count alive, so ending after the engine is gone is harmless.
class OutsideWork {
public:
    OutsideWork() = default;  // holds nothing
    explicit OutsideWork(std::shared_ptr<OutsideWorkCount> count);
    // Work of the current engine; holds nothing when no engine runs.
    static OutsideWork Begin();
    ~OutsideWork() { End(); }
    OutsideWork(OutsideWork&& other) noexcept;
    OutsideWork& operator=(OutsideWork&& other) noexcept;
    OutsideWork(const OutsideWork&) = delete;
    OutsideWork& operator=(const OutsideWork&) = delete;

    // Safe from any thread and more than once.
    void End();
    bool inFlight() const { return active_.load(); }

private:
    std::shared_ptr<OutsideWorkCount> count_;
    std::atomic<bool> active_{false};
};

}  // namespace orvel
