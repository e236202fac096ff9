#pragma once
// The process's network threads: a few event loops (asio io_contexts), each run by one thread
// named "gameshell-net", shared by the game sockets of every engine in the process. A socket is
// given one loop for its whole life, so its completions run on one thread, one at a time, as
// with a thread of its own; the loops are dealt out in turn.
//
// A loop runs while a socket holds it: the first socket of a process starts it, the last one to
// let go stops it (its thread joined), so a process with one client has one network thread and
// a swarm of thousands has kLoops. Completions bind their lines to their own client's log.
#include <memory>

namespace asio {
class io_context;
}

class NetworkLoop {
public:
    virtual ~NetworkLoop() = default;
    virtual asio::io_context& io() = 0;
};

// At most this many loops (and threads) per process; fewer on small machines.
int NetworkLoopLimit();

// A loop for one more socket; held by the socket until it is gone. Any thread.
std::shared_ptr<NetworkLoop> AcquireNetworkLoop();

