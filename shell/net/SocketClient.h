#pragma once
// The one TCP connection to the game server.
//
// Frames on the wire, both ways: a 2-byte little-endian body length, then the body. A received
// body starts with its 2-byte protocol id; the client posts (id, buffer positioned behind the id)
// to its event sink. Connection changes are posted as the reserved ids of Protocal.
//
// The frames of one receive are posted together (one batch to the sink). Their bytes and their
// buffers live in one receive block, which a frame's buffer keeps alive; a block is reused once
// none of its buffers is held any more, so a steady stream of frames allocates nothing per frame.
//
// Threads: every socket operation runs on the client's network thread, one of the few the
// process shares between all its sockets (NetworkThreads.h); a client keeps its thread for its
// life. ConnectServer, Close and WriteMessage are called on the main thread and never wait for
// the network; they only take the client's lock, which the network thread holds while it frames
// one receive. The event sink is called on either thread. The destructor waits for the client's
// completions still queued on the shared thread, which closing the socket cancels.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvel/Log.h"
#include "orvel/OutsideWork.h"
#include "shell/net/ByteBuffer.h"
#include "shell/net/NetEventQueue.h"

// Reserved protocol ids of the connection events.
class NetworkLoop;

struct Protocal {
    static constexpr int Connect = 101;     // the connection is established
    static constexpr int Exception = 102;   // the connection was dropped because of an error
    static constexpr int Disconnect = 103;  // the connect attempt failed or the server closed
};

enum class DisType { Exception = 0, Disconnect = 1 };

// A send the wire format cannot carry; nothing was sent and the connection is untouched.
class SocketSendError : public std::length_error {
public:
    using std::length_error::length_error;
};

class SocketClient {
public:
    using EventSink = std::function<void(int id, std::shared_ptr<ByteBuffer> buffer)>;
    // Takes the events of one batch out of `events`, in order (NetEventQueue::AddEvents).
    using BatchSink = std::function<void(std::vector<NetEvent>& events)>;

    static constexpr size_t MAX_READ = 8192;
    static constexpr size_t kMaxBodyBytes = 0xFFFF;
    // Bytes sent and not yet taken by the server, at most; a send past it fails the connection
    // (102, "OnWrite--->>>the send queue is full: ...").
    static constexpr size_t kMaxUnsentBytes = 8u << 20;

    explicit SocketClient(EventSink sink);
    explicit SocketClient(BatchSink sink);
    ~SocketClient();  // closes the connection; no completion uses the client any more

    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Create / release the receive stream (the network manager calls them).
    void OnRegister();
    void OnRemove();

    // Replaces any current connection. The host is resolved on the network thread; the socket's
    // family follows the first address found. The outcome arrives as event 101 or 103; a host
    // that does not resolve is only logged.
    void ConnectServer(const std::string& host, int port);
    // ConnectServer to AppConst's SocketAddress and SocketPort, which the scripts set first.
    void SendConnect();
    // Drops the connection without an event; completions of the old socket are ignored.
    void Close();

    // Sends one frame with `body`. Without a connection: event 102. A body longer than
    // kMaxBodyBytes throws SocketSendError (its length does not fit the 2-byte field).
    void WriteMessage(std::span<const uint8_t> body);
    void SessionSend(std::span<const uint8_t> body) { WriteMessage(body); }
    // Sends the buffer's bytes, then closes the buffer.
    void SendMessage(ByteBuffer& buffer);

    bool isConnected() const;

    // Cuts received bytes into frames and posts them. Throws when a body is too short to carry
    // its protocol id (the read loop then drops the connection with event 102).
    void OnReceive(const uint8_t* bytes, size_t length);
    // Bytes received but not yet cut into frames.
    size_t pendingBytes() const;
    // Bytes taken from the socket so far, counted once their receive has been processed.
    uint64_t bytesReceived() const { return bytesReceived_.load(); }
    // Bytes written to the socket so far (frames with their length fields).
    uint64_t bytesSent() const { return bytesSent_.load(); }
    // Connects started so far (each one after the first is a reconnect).
    uint64_t connectCount() const { return connects_.load(); }
    // Told, on the network thread, the seconds each connect took from its start to the connection.
    void SetConnectObserver(std::function<void(double seconds)> observer) {
        std::lock_guard lock(mutex_);
        connectObserver_ = std::move(observer);
    }

private:
    struct Connection;

    // Receive blocks kept for reuse, oldest first: blocks are let go of in the order they were
    // filled, so the oldest is the one to look at.
    static constexpr size_t kPooledBlocks = 16;
    struct ReceiveBlock;

    BatchSink sink_;
    mutable std::recursive_mutex mutex_;  // re-entrant: the disconnect routine closes under it
    std::shared_ptr<Connection> client_;
    std::vector<uint8_t> memStream_;
    std::vector<std::pair<size_t, size_t>> frameRanges_;  // (offset, length) of the bodies of one receive
    std::vector<NetEvent> batch_;                         // the events of one receive, posted together
    std::deque<std::shared_ptr<ReceiveBlock>> blocks_;
    std::atomic<uint64_t> bytesReceived_{0};
    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<uint64_t> connects_{0};
    std::function<void(double)> connectObserver_;  // under mutex_
    std::shared_ptr<orvel::OutsideWorkCount> outsideWork_;  // of the engine the client was made in
    std::shared_ptr<orvel::LogTarget> log_;                 // the completions' lines go to this log
    std::shared_ptr<std::promise<void>> gone_;              // set once no completion holds busy_
    std::shared_ptr<void> busy_;                            // held by every completion that uses the client
    std::shared_ptr<NetworkLoop> net_;

    void OnDisconnected(DisType dis, const std::string& msg);
    void Post(int id, std::shared_ptr<ByteBuffer> buffer);  // one event, at once
    void PostBatch();
    size_t CutFrames(const uint8_t* bytes, size_t length);
    size_t HeldBackNeeds() const;
    std::shared_ptr<ReceiveBlock> Block(const uint8_t* bytes, size_t length, size_t frames);
    void StartRead(const std::shared_ptr<Connection>& conn);
    void StartWrite(const std::shared_ptr<Connection>& conn);
};
