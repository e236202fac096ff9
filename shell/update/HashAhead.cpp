#include "shell/update/HashAhead.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

unsigned HashAhead::UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

HashAhead::HashAhead(unsigned threads, size_t window)
    : threads_(std::max(1u, threads)),
      window_(window ? window : std::max<size_t>(64, size_t(threads_) * 8)),
      slots_(std::make_unique<Slot[]>(window_)) {}

HashAhead::~HashAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (auto& w : workers_) w.join();
}

void HashAhead::Queue(std::string file) {
    Slot& slot = slots_[queued_ % window_];
    slot.file = std::move(file);
    ++queued_;
}

void HashAhead::Flush() {
    if (published_.load(std::memory_order_relaxed) == queued_) return;
    if (workers_.empty()) AddWorker();
    {
        std::lock_guard lock(mutex_);  // a worker about to sleep sees the files, or is woken
        published_.store(queued_);
    }
    work_.notify_all();
}

void HashAhead::AddWorker() {
    if (workers_.size() >= threads_ || workers_.size() >= inFlight()) return;
    try {
        workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the ones running (or the check itself) do the work.
    }
}

bool HashAhead::WaitNext(Clock::time_point deadline) {
    Flush();
    Slot& slot = slots_[taken_ % window_];
    if (slot.done.load()) return true;
    // The check waits: the workers fall behind, so one more joins them. Small files keep few
    // workers busy (more would only contend for the folders), large ones soon have all.
    AddWorker();
    if (workers_.empty()) {
        // Without workers the check hashes its files itself, one at a time.
        while (!slot.done.load() && HashOneIfAny()) {
        }
        return slot.done.load();
    }
    std::unique_lock lock(mutex_);
    waiting_ = true;
    done_.wait_until(lock, deadline, [&] { return slot.done.load(); });
    waiting_ = false;
    return slot.done.load();
}

md5_cache::Hashed HashAhead::TakeNext() {
    Slot& slot = slots_[taken_ % window_];
    md5_cache::Hashed result = std::move(slot.result);
    slot.result = {};
    slot.file.clear();
    slot.done.store(false, std::memory_order_relaxed);
    ++taken_;
    return result;
}

bool HashAhead::HashOneIfAny() {
    uint64_t ticket = claimed_.load();
    do {
        if (ticket >= published_.load()) return false;
    } while (!claimed_.compare_exchange_weak(ticket, ticket + 1));
    Slot& slot = slots_[ticket % window_];
    slot.result = md5_cache::HashFile(slot.file, &stop_);
    slot.done.store(true);
    if (waiting_.load()) {
        std::lock_guard lock(mutex_);  // the check is asleep, or has yet to look at the slot
        done_.notify_one();
    }
    return true;
}

void HashAhead::Work() {
    for (;;) {
        while (HashOneIfAny()) {
            if (stop_.load(std::memory_order_relaxed)) return;
        }
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stop_.load() || claimed_.load() < published_.load(); });
        if (stop_.load()) return;
    }
}
