/*
 * Passes network events from the threads that post them to the one that dispatches them. Posts
 * append to mEvents under the lock, and Open moves the waiting batch into back_, which is then
 * walked without the lock, so handlers may post while it runs. That walk allows one consumer at a
 * time, in the order Open, Next, Handed.
 */
#include "shell/net/NetEventQueue.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "shell/net/SocketClient.h"

double NetEventQueue::SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

NetEventQueue::NetEventQueue(Clock clock) : clock_(std::move(clock)) {}

void NetEventQueue::AddEvent(int id, std::shared_ptr<ByteBuffer> data) {
    std::lock_guard lock(m_lockObject);
    AddLocked(id, std::move(data), clock_());  // read under the lock, so that the window's times never go back
    queued_.store(mEvents.size(), std::memory_order_release);
}

void NetEventQueue::AddEvents(std::vector<NetEvent>& events) {
    if (events.empty()) return;
    std::lock_guard lock(m_lockObject);
    double now = clock_();  // the events of one receive are posted at one moment
    for (NetEvent& e : events) AddLocked(e.id, std::move(e.buffer), now);
    queued_.store(mEvents.size(), std::memory_order_release);
    events.clear();
}

void NetEventQueue::AddLocked(int id, std::shared_ptr<ByteBuffer> data, double now) {
    // A failure drops the oldest waiting events and keeps the last kFailureBacklog, so it is not
    // stuck behind a long queue. Events already moved to back_ are unaffected.
    if ((id == Protocal::Exception || id == Protocal::Disconnect) && mEvents.size() > kFailureBacklog)
        mEvents.erase(mEvents.begin(), mEvents.end() - static_cast<ptrdiff_t>(kFailureBacklog));
    mEvents.push_back({id, std::move(data)});

    ++totalCount_;
    // The event that opens a window is not counted in it.
    if (windowOpen_ && now - lastTime_ <= kPeakWindowSeconds) {
        fiveSceoundPeak_ = std::max(fiveSceoundPeak_, totalCount_ - lastCount_);
    } else {
        windowOpen_ = true;
        // Taken after the increment: five events inside one window give a peak of 5 - 1 = 4.
        lastCount_ = totalCount_;
        lastTime_ = now;
    }
}

size_t NetEventQueue::Dispatch(const std::function<void(const NetEvent&)>& dispatch) {
    if (!Open()) return 0;
    size_t handed = 0;
    while (NetEvent* next = Next()) {
        NetEvent event = std::move(*next);  // a failing event's buffer goes with the exception
        // If this throws, the event is neither counted nor put back, and the rest wait in back_
        // for the next Open.
        dispatch(event);
        Handed(event);
        ++handed;
    }
    return handed;
}

bool NetEventQueue::Open() {
    if (!HasEvents()) return false;
    if (backPos_ >= back_.size()) {
        // Cleared before the swap, or the spent events would return to mEvents; swapping also lets
        // both vectors keep their capacity.
        back_.clear();
        backPos_ = 0;
        std::lock_guard lock(m_lockObject);
        back_.swap(mEvents);
        queued_.store(0, std::memory_order_release);
    } else if (queued_.load(std::memory_order_acquire) > 0) {
        // Events left behind by a failed dispatch go first.
        std::lock_guard lock(m_lockObject);
        std::move(mEvents.begin(), mEvents.end(), std::back_inserter(back_));
        mEvents.clear();
        queued_.store(0, std::memory_order_release);
    }
    framePeak_ = std::max(framePeak_, static_cast<int64_t>(back_.size() - backPos_));
    return backPos_ < back_.size();
}

NetEvent* NetEventQueue::Next() {
    if (backPos_ >= back_.size()) {
        back_.clear();
        backPos_ = 0;
        current_ = {};
        return nullptr;
    }
    current_ = std::move(back_[backPos_++]);
    // Points at current_, so the next call overwrites what the caller holds.
    return &current_;
}

void NetEventQueue::Handed(NetEvent& event) {
    ++processedCount_;
    // Closes the buffer even if a handler kept a reference to it; reading it later throws.
    if (event.buffer) event.buffer->Close();
}

int64_t NetEventQueue::totalCount() const {
    std::lock_guard lock(m_lockObject);
    return totalCount_;
}

int64_t NetEventQueue::fiveSceoundPeak() const {
    std::lock_guard lock(m_lockObject);
    return fiveSceoundPeak_;
}
