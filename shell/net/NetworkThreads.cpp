#include "shell/net/NetworkThreads.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include <asio.hpp>

#include "orvel/Log.h"

namespace {

class Loop final : public NetworkLoop {
public:
    Loop() : thread_([this] { Run(); }) {}
    ~Loop() override {
        work_.reset();
        io_.stop();
        // The last holder may be a completion of this very loop: it cannot wait for itself.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else if (thread_.joinable()) thread_.join();
    }
    asio::io_context& io() override { return io_; }

private:
    void Run() {
        pthread_setname_np(pthread_self(), "gameshell-net");  // for profilers and debuggers
        for (;;) {
            try {
                io_.run();
                return;
            } catch (const std::exception& e) {  // a completion failed outside its own handling
                orvel::Log::Error(std::string("SocketClient network thread: ") + e.what());
            }
        }
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::thread thread_;  // last: starts once the loop is complete
};

// Shared by every engine of the process, under its lock: which loops run, and whose turn is next.
// The loops themselves are owned by their sockets.
struct Loops {
    std::mutex mutex;
    std::vector<std::weak_ptr<Loop>> slots;
    size_t next = 0;
};

Loops& SharedLoops() {
    static Loops loops;
    return loops;
}

}  // namespace

int NetworkLoopLimit() {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp(cores / 4, 1u, 4u));
}

std::shared_ptr<NetworkLoop> AcquireNetworkLoop() {
    Loops& loops = SharedLoops();
    std::lock_guard lock(loops.mutex);
    if (loops.slots.empty()) loops.slots.resize(size_t(NetworkLoopLimit()));
    // A running loop in turn; one that stopped (nobody held it) starts again when its turn comes.
    std::weak_ptr<Loop>& slot = loops.slots[loops.next++ % loops.slots.size()];
    std::shared_ptr<Loop> loop = slot.lock();
    if (!loop) {
        loop = std::make_shared<Loop>();
        slot = loop;
    }
    return loop;
}

