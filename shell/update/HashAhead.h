#pragma once
// Hashes files on worker threads ahead of a check that takes the digests in the order it queued
// them. One worker starts with the first file queued, and one more each time the check has to
// wait for a digest, up to the given count. They end with the object: destroying it mid-check
// abandons the files being hashed between two chunks and joins the threads, so an app or engine
// that quits during a check leaves nothing running. All state is the object's own; one process
// may run many at once (one per client of a swarm).
//
// Queue, Flush, WaitNext and TakeNext belong to one thread (the main thread of the check). Files
// sit in a ring of slots by their ticket (their place in the queue): workers claim tickets with
// an atomic counter and mark a slot done, so taking a result that is in costs no lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/config/Md5Cache.h"

class HashAhead {
public:
    using Clock = std::chrono::steady_clock;

    // The cores this process may run on (its affinity, so a pinned run counts its own).
    static unsigned UsableCores();

    // At most `threads` workers, and at most `window` files queued or hashed but not yet taken
    // (0: eight per worker, at least 64), which bounds the memory the results hold.
    explicit HashAhead(unsigned threads = UsableCores(), size_t window = 0);
    ~HashAhead();
    HashAhead(const HashAhead&) = delete;
    HashAhead& operator=(const HashAhead&) = delete;

    // Files queued and not yet taken, and the most there may be.
    size_t inFlight() const { return size_t(queued_ - taken_); }
    size_t window() const { return window_; }
    bool Full() const { return inFlight() >= window(); }

    // Queues `file` behind the others (not when Full). It reaches the workers at the next Flush or WaitNext.
    void Queue(std::string file);
    void Flush();
    // Waits until the digest of the oldest file not taken is in, at most until `deadline`.
    bool WaitNext(Clock::time_point deadline);
    // The result of the oldest file not taken; call once WaitNext said it is in.
    md5_cache::Hashed TakeNext();

    size_t workers() const { return workers_.size(); }

private:
    struct Slot {
        std::string file;
        md5_cache::Hashed result;
        std::atomic<bool> done{false};  // set by the worker once `result` is written
    };
    void AddWorker();
    void Work();
    bool HashOneIfAny();  // claims and hashes the next file not claimed; false when there is none

    unsigned threads_;
    size_t window_;
    std::unique_ptr<Slot[]> slots_;  // by ticket modulo the window
    uint64_t queued_ = 0;       // the check's thread only
    uint64_t taken_ = 0;        // the check's thread only
    std::atomic<uint64_t> published_{0};  // tickets below it may be claimed
    std::atomic<uint64_t> claimed_{0};    // the next ticket to claim

    std::mutex mutex_;
    std::condition_variable work_;  // files published, or stop
    std::condition_variable done_;  // a result is in while the check waits
    std::atomic<bool> waiting_{false};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};
