#pragma once
// The network manager's class-wide event queue: network events are posted from any thread and
// handed on, in posting order, once per frame on the main thread.
//
// Two lists are swapped under the lock, so the lock is held only for an append or a swap, never
// while an event is handled; a handler may therefore post or send itself.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/net/ByteBuffer.h"

struct NetEvent {
    int id = 0;
    std::shared_ptr<ByteBuffer> buffer;
};

class NetEventQueue;

// The body of the one "DispatchMessage" a frame sends: the queue whose waiting events the
// command hands on, all in one go.
struct NetEventBatch {
    NetEventQueue* queue = nullptr;
};

class NetEventQueue {
public:
    // Seconds on a clock that only increases (the five-second window of the counters).
    using Clock = std::function<double()>;
    static double SteadySeconds();

    // Events kept when a connection failure arrives behind a burst.
    static constexpr size_t kFailureBacklog = 100;
    static constexpr double kPeakWindowSeconds = 5.0;

    explicit NetEventQueue(Clock clock = SteadySeconds);

    // Any thread. A failure event (102, 103) first trims the queue to its newest 100 events, so
    // that it is seen after at most 100 earlier ones.
    void AddEvent(int id, std::shared_ptr<ByteBuffer> data);
    // The same for every event of `events`, in order, under one lock (the frames of one
    // receive); empties `events`.
    void AddEvents(std::vector<NetEvent>& events);

    // Main thread: hands every event queued before the call to `dispatch`, in order, and closes
    // each event's buffer after it. Returns the number handed on. If `dispatch` throws, the
    // exception passes on; the failing event's buffer stays open and the events behind it are
    // handed on first the next time, ahead of any posted later.
    size_t Dispatch(const std::function<void(const NetEvent&)>& dispatch);

    // The same hand-off pulled one event at a time, for a loop that runs elsewhere (in a
    // script): Open() takes in the waiting events as Dispatch does and tells whether there are
    // any; Next() moves the next one out of the queue (null when none is left; valid until the
    // next call); Handed() counts one whose hand-off succeeded and closes its buffer. An event
    // taken and never handed is a failed one: gone, its buffer left open, the rest still queued.
    bool Open();
    bool HasNext() const { return backPos_ < back_.size(); }
    bool NextHasBuffer() const { return back_[backPos_].buffer != nullptr; }  // when HasNext()
    NetEvent* Next();
    void Handed(NetEvent& event);

    // A cheap, race-free look: is anything waiting?
    bool HasEvents() const { return queued_.load(std::memory_order_acquire) > 0 || backPos_ < back_.size(); }

    // Counters. processed, sent and framePeak are written on the main thread only.
    int64_t totalCount() const;
    int64_t fiveSceoundPeak() const;
    int64_t processedCount() const { return processedCount_; }
    int64_t sendCount() const { return sendCount_; }
    int64_t framePeak() const { return framePeak_; }
    void CountSend() { ++sendCount_; }

private:
    void AddLocked(int id, std::shared_ptr<ByteBuffer> data, double now);

    // What the posting threads write (under the lock), then, on cache lines of their own (the
    // class is aligned to them, so its last line is its own too), what the main thread works
    // with per event: a line shared by both would move between their cores for every event
    // posted and every event handed on.
    Clock clock_;
    mutable std::mutex m_lockObject;
    std::vector<NetEvent> mEvents;  // posted, not yet taken
    std::atomic<size_t> queued_{0}; // mEvents.size(), readable without the lock
    int64_t totalCount_ = 0;
    int64_t fiveSceoundPeak_ = 0;
    double lastTime_ = 0;
    int64_t lastCount_ = 0;
    bool windowOpen_ = false;

    alignas(64) std::vector<NetEvent> back_;  // being handed on by the main thread
    size_t backPos_ = 0;                      // next event of back_ to hand on
    NetEvent current_;                        // the one Next() took last
    int64_t processedCount_ = 0;
    int64_t sendCount_ = 0;
    int64_t framePeak_ = 0;
};
