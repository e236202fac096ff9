#include "shell/net/SocketClient.h"

#include <atomic>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include <asio.hpp>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/net/NetworkThreads.h"

using asio::ip::tcp;

namespace {

uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

const char* DisTypeName(DisType dis) { return dis == DisType::Exception ? "Exception" : "Disconnect"; }

}  // namespace

// The bytes of the frames of one receive and their buffers, in one piece. Cache-line aligned:
// the main thread lets go of the frames of one block while the network thread counts those of
// the next, and their use counts must not share a line.
struct alignas(64) SocketClient::ReceiveBlock {
    ByteBuffer::Bytes bytes;
    std::unique_ptr<ByteBuffer[]> buffers;  // the first of them view the frames
    size_t room = 0;                        // buffers made

    void MakeRoom(size_t frames) {
        if (frames <= room) return;
        room = std::bit_ceil(frames);
        buffers = std::make_unique<ByteBuffer[]>(room);  // nobody holds the old ones: the block was free
    }
};

// One socket with everything that belongs to it. A new connect makes a new one, so completions
// can tell whether they still belong to the current connection. Only the network thread touches
// the socket, the resolver and the send queue; `connected` is guarded by the client's lock.
struct SocketClient::Connection {
    explicit Connection(asio::io_context& io) : socket(io), resolver(io) {}

    tcp::socket socket;
    tcp::resolver resolver;
    std::array<uint8_t, MAX_READ> byteBuffer{};  // the receive area, reused for the whole connection
    bool connected = false;
    std::vector<std::vector<uint8_t>> sendQueue;  // frames waiting for the write in flight
    std::vector<std::vector<uint8_t>> inFlight;
    bool writing = false;
    std::atomic<size_t> unsent{0};  // bytes of frames handed to the send and not yet written
    orvel::OutsideWork work;  // from the connect until the close: the server may speak any time
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

SocketClient::SocketClient(EventSink sink)
    : SocketClient(BatchSink([sink = std::move(sink)](std::vector<NetEvent>& events) {
          for (NetEvent& e : events) sink(e.id, std::move(e.buffer));
          events.clear();
      })) {}

SocketClient::SocketClient(BatchSink sink)
    : sink_(std::move(sink)), log_(orvel::Log::ThisTarget()),
      gone_(std::make_shared<std::promise<void>>()),
      busy_(nullptr, [gone = gone_](void*) { gone->set_value(); }), net_(AcquireNetworkLoop()) {
    if (orvel::Engine::HasCurrent()) outsideWork_ = orvel::Engine::Current().outsideWork();
}

SocketClient::~SocketClient() {
    Close();
    // The loop is shared: wait until the completions that use this client have run (the close
    // above cancels what is in flight), rather than stopping the loop.
    std::future<void> gone = gone_->get_future();
    busy_.reset();
    gone.wait();
}

void SocketClient::OnRegister() {
    std::lock_guard lock(mutex_);
    memStream_.clear();
    memStream_.reserve(MAX_READ);
}

void SocketClient::OnRemove() {
    Close();
    std::lock_guard lock(mutex_);
    std::vector<uint8_t>().swap(memStream_);
}

void SocketClient::ConnectServer(const std::string& host, int port) {
    Close();
    if (port < 0 || port > 0xFFFF) {
        orvel::Log::Error("SocketClient: port " + std::to_string(port) + " is outside 0-65535; check AppConst.SocketPort");
        return;
    }
    connects_++;
    auto conn = std::make_shared<Connection>(net_->io());
    conn->work = orvel::OutsideWork(outsideWork_);
    {
        std::lock_guard lock(mutex_);
        client_ = conn;
    }
    asio::post(net_->io(), [this, busy = busy_, conn, host, port] {
        conn->resolver.async_resolve(host, std::to_string(port),
                                     [this, busy, conn](const asio::error_code& ec, tcp::resolver::results_type results) {
            orvel::Log::BindThread bind(log_);
            std::lock_guard lock(mutex_);
            if (conn != client_) return;
            if (ec) {
                Close();
                orvel::Log::Error(ec.message());
                return;
            }
            if (results.empty()) {
                Close();
                orvel::Log::Error("host invalid");
                return;
            }
            // The first address picks the family; the connect tries the name's addresses of that family.
            tcp protocol = results.begin()->endpoint().protocol();
            std::vector<tcp::endpoint> endpoints;
            for (const auto& entry : results)
                if (entry.endpoint().protocol() == protocol) endpoints.push_back(entry.endpoint());
            asio::error_code openError;
            conn->socket.open(protocol, openError);
            if (openError) {
                Close();
                orvel::Log::Error(openError.message());
                return;
            }
            asio::async_connect(conn->socket, endpoints, [this, busy, conn](const asio::error_code& ec, const tcp::endpoint&) {
                orvel::Log::BindThread bind(log_);
                std::lock_guard lock(mutex_);
                if (conn != client_) return;
                if (ec || !conn->socket.is_open()) {
                    OnDisconnected(DisType::Disconnect, "connect fail");
                    return;
                }
                asio::error_code ignored;
                conn->socket.set_option(tcp::no_delay(true), ignored);  // small request/answer frames
                conn->connected = true;
                if (connectObserver_) connectObserver_(std::chrono::duration<double>(std::chrono::steady_clock::now() - conn->started).count());
                StartRead(conn);
                Post(Protocal::Connect, std::make_shared<ByteBuffer>());
            });
        });
    });
}

void SocketClient::SendConnect() {
    const AppConst& config = AppConst::Current();
    ConnectServer(config.SocketAddress, config.SocketPort);
}

void SocketClient::Close() {
    std::lock_guard lock(mutex_);
    if (client_) {
        client_->work.End();
        // The socket itself is closed on the network thread, which alone touches it; from here
        // on its completions find that it is no longer the current one.
        asio::post(net_->io(), [conn = std::move(client_)] {
            asio::error_code ignored;
            conn->resolver.cancel();
            if (conn->socket.is_open()) {
                conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
                conn->socket.close(ignored);
            }
        });
        client_.reset();
    }
    memStream_.clear();  // unprocessed received bytes belong to the old connection
}

bool SocketClient::isConnected() const {
    std::lock_guard lock(mutex_);
    return client_ && client_->connected;
}

size_t SocketClient::pendingBytes() const {
    std::lock_guard lock(mutex_);
    return memStream_.size();
}

void SocketClient::StartRead(const std::shared_ptr<Connection>& conn) {
    conn->socket.async_read_some(asio::buffer(conn->byteBuffer), [this, busy = busy_, conn](const asio::error_code& ec, size_t bytesRead) {
        orvel::Log::BindThread bind(log_);
        std::lock_guard lock(mutex_);
        if (!client_ || conn != client_) return;
        if (ec == asio::error::eof || (!ec && bytesRead < 1)) {
            OnDisconnected(DisType::Disconnect, "bytesRead < 1");
            return;
        }
        if (ec) {
            OnDisconnected(DisType::Exception, ec.message());
            return;
        }
        try {
            OnReceive(conn->byteBuffer.data(), bytesRead);
            std::memset(conn->byteBuffer.data(), 0, bytesRead);
            StartRead(conn);
        } catch (const std::exception& e) {
            OnDisconnected(DisType::Exception, e.what());
        }
        bytesReceived_ += bytesRead;
    });
}

void SocketClient::OnReceive(const uint8_t* bytes, size_t length) {
    std::lock_guard lock(mutex_);
    try {
        if (!memStream_.empty()) {
            // A frame held back from earlier receives: complete it first, then cut the rest in place.
            for (size_t need; length && (need = HeldBackNeeds()) > 0;) {
                size_t take = std::min(need, length);
                memStream_.insert(memStream_.end(), bytes, bytes + take);
                bytes += take;
                length -= take;
            }
            size_t used = CutFrames(memStream_.data(), memStream_.size());
            memStream_.erase(memStream_.begin(), memStream_.begin() + static_cast<ptrdiff_t>(used));
            if (!memStream_.empty()) {  // still short, or bytes behind a frame that cannot be cut yet
                memStream_.insert(memStream_.end(), bytes, bytes + length);
                used = CutFrames(memStream_.data(), memStream_.size());
                memStream_.erase(memStream_.begin(), memStream_.begin() + static_cast<ptrdiff_t>(used));
                PostBatch();
                return;
            }
        }
        // Nothing held back: cut frames straight from the receive area, keep only the tail.
        size_t used = CutFrames(bytes, length);
        memStream_.insert(memStream_.end(), bytes + used, bytes + length);
        PostBatch();
    } catch (...) {
        memStream_.clear();  // the stream has lost its place; the connection is dropped
        PostBatch();         // after the frames cut before the failure
        throw;
    }
}

// Bytes still missing before the frame at the start of memStream_ can be cut: its length field,
// its body, and at least three bytes in all (a length is read only with three unread).
size_t SocketClient::HeldBackNeeds() const {
    size_t have = memStream_.size();
    if (have < 2) return 2 - have;
    size_t frame = std::max<size_t>(2 + LoadLE16(memStream_.data()), 3);
    return frame > have ? frame - have : 0;
}

// Returns the number of bytes consumed by complete frames, whose events join the batch. A length
// is read only when at least three bytes are unread, so a trailing zero-length frame waits for
// one more byte.
size_t SocketClient::CutFrames(const uint8_t* bytes, size_t length) {
    frameRanges_.clear();
    size_t pos = 0;
    while (length - pos >= 3) {
        size_t bodyLength = LoadLE16(bytes + pos);
        if (length - pos - 2 < bodyLength) break;
        frameRanges_.emplace_back(pos + 2, bodyLength);
        pos += 2 + bodyLength;
        if (bodyLength < 2) break;  // no room for an id: what came before is handed on, then it fails
    }
    if (frameRanges_.empty()) return 0;
    std::shared_ptr<ReceiveBlock> block = Block(bytes, pos, frameRanges_.size());
    for (size_t i = 0; i < frameRanges_.size(); ++i) {
        auto [offset, bodyLength] = frameRanges_[i];
        ByteBuffer& buffer = block->buffers[i];
        buffer.Reset(block->bytes.data() + offset, bodyLength);
        int id = buffer.ReadShort();  // throws for a body without a complete id
        batch_.push_back({id, std::shared_ptr<ByteBuffer>(block, &buffer)});
    }
    return pos;
}

// The oldest block of the pool when none of its buffers is held any more, else a new one; a
// block somebody still holds leaves the pool (its holders free it).
std::shared_ptr<SocketClient::ReceiveBlock> SocketClient::Block(const uint8_t* bytes, size_t length, size_t frames) {
    std::shared_ptr<ReceiveBlock> block;
    if (!blocks_.empty() && blocks_.front().use_count() == 1) {
        // Its last buffer was let go of before this look (a release on the count): nothing done
        // to it can overlap its reuse.
        std::atomic_thread_fence(std::memory_order_acquire);
        block = std::move(blocks_.front());
        blocks_.pop_front();
    } else {
        if (blocks_.size() >= kPooledBlocks) blocks_.pop_front();
        block = std::make_shared<ReceiveBlock>();
    }
    block->bytes.assign(bytes, bytes + length);
    block->MakeRoom(frames);
    blocks_.push_back(block);
    return block;
}

void SocketClient::Post(int id, std::shared_ptr<ByteBuffer> buffer) {
    batch_.push_back({id, std::move(buffer)});
    PostBatch();
}

void SocketClient::PostBatch() {
    if (batch_.empty()) return;
    sink_(batch_);
    batch_.clear();
}

void SocketClient::WriteMessage(std::span<const uint8_t> body) {
    if (body.size() > kMaxBodyBytes)
        throw SocketSendError("SocketClient.WriteMessage: a body of " + std::to_string(body.size()) +
                              " bytes does not fit a frame (at most " + std::to_string(kMaxBodyBytes) +
                              "); nothing was sent, split the message");
    // Each send owns its frame: the length field, then the body.
    std::vector<uint8_t> frame(2 + body.size());
    frame[0] = static_cast<uint8_t>(body.size());
    frame[1] = static_cast<uint8_t>(body.size() >> 8);
    if (!body.empty()) std::memcpy(frame.data() + 2, body.data(), body.size());

    std::lock_guard lock(mutex_);
    if (!client_) {
        const char* text = "socketclient : client----->>null";
        orvel::Log::Error(text);
        OnDisconnected(DisType::Exception, text);
        return;
    }
    if (!client_->connected) {
        const char* text = "socketclient : client.connected----->>false";
        orvel::Log::Error(text);
        OnDisconnected(DisType::Exception, text);
        return;
    }
    // A server that stops reading must not make the queue grow without bound: past the limit
    // the connection fails as a failed send does.
    if (size_t unsent = client_->unsent.load(); unsent + frame.size() > kMaxUnsentBytes) {
        std::string text = "the send queue is full: " + std::to_string(unsent) +
                           " bytes wait for a server that does not read them (at most " + std::to_string(kMaxUnsentBytes) + ")";
        orvel::Log::Error("OnWrite--->>>" + text);
        OnDisconnected(DisType::Exception, text);
        return;
    }
    client_->unsent += frame.size();
    asio::post(net_->io(), [this, busy = busy_, conn = client_, frame = std::move(frame)]() mutable {
        conn->sendQueue.push_back(std::move(frame));
        if (!conn->writing) StartWrite(conn);
    });
}

void SocketClient::SendMessage(ByteBuffer& buffer) {
    ByteBuffer::Bytes bytes = buffer.ToBytes();
    WriteMessage(bytes);
    buffer.Close();
}

// Network thread: writes every queued frame in one gathered write, in order.
void SocketClient::StartWrite(const std::shared_ptr<Connection>& conn) {
    conn->writing = true;
    conn->inFlight.swap(conn->sendQueue);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(conn->inFlight.size());
    for (const auto& frame : conn->inFlight) buffers.emplace_back(asio::buffer(frame));
    asio::async_write(conn->socket, buffers, [this, busy = busy_, conn](const asio::error_code& ec, size_t written) {
        orvel::Log::BindThread bind(log_);
        bytesSent_ += written;
        {
            std::lock_guard lock(mutex_);
            if (conn != client_) return;
            if (ec) {
                orvel::Log::Error("OnWrite--->>>" + ec.message());
                OnDisconnected(DisType::Exception, ec.message());
                return;
            }
        }
        conn->unsent -= written;
        conn->inFlight.clear();
        conn->writing = false;
        if (!conn->sendQueue.empty()) StartWrite(conn);
    });
}

void SocketClient::OnDisconnected(DisType dis, const std::string& msg) {
    std::lock_guard lock(mutex_);
    Close();
    int id = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteShort(static_cast<uint16_t>(id));
    Post(id, std::move(buffer));
    orvel::Log::Error("Connection was closed by the server:>" + msg + " Distype:>" + DisTypeName(dis));
}
