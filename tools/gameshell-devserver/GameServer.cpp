/*
 * Accepts TCP connections on one asio thread and answers a small framed protocol, bending its
 * behaviour per connection when a misbehave mode is set. Each accepted socket becomes a session:
 * received bytes gather in a buffer, are cut into frames and handled, and the answers go through a
 * queue from which one write at a time is started. Sessions are touched on the network thread
 * alone, so they need no locks; the mode string is guarded by a mutex, and the counters and the
 * port are atomics. The port is known once Start has succeeded, and Stop posts the shutdown into
 * the network thread before joining it.
 */
#include "tools/gameshell-devserver/GameServer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <algorithm>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <asio.hpp>

using asio::ip::tcp;
using Bytes = std::vector<uint8_t>;

namespace {

// The wire encoding, written here on its own so that the server checks the client instead of
// sharing its code: integers little-endian, strings with a 2-byte length.
struct Writer {
    Bytes bytes;
    void Byte(uint8_t v) { bytes.push_back(v); }
    void Short(uint16_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); }
    void Int(int32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i))); }
    void Long(int64_t v) { for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(uint64_t(v) >> (8 * i))); }
    // A longer text is cut to 65535 bytes, the most the 2-byte length can announce, so that the
    // length and the bytes after it agree.
    void String(std::string_view s) {
        size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
        Short(uint16_t(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + ptrdiff_t(n));
    }
    void Raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

// A read past the end returns 0, leaves pos alone and clears ok for good. pos stays at or below n,
// which keeps the unsigned n - pos from wrapping.
struct Reader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;
    bool Need(size_t k) { if (n - pos < k) { ok = false; return false; } return true; }
    uint16_t Short() { if (!Need(2)) return 0; uint16_t v = uint16_t(p[pos] | p[pos + 1] << 8); pos += 2; return v; }
    int32_t Int() { if (!Need(4)) return 0; uint32_t v = 0; for (int i = 0; i < 4; ++i) v |= uint32_t(p[pos + i]) << (8 * i); pos += 4; return int32_t(v); }
    int64_t Long() { if (!Need(8)) return 0; uint64_t v = 0; for (int i = 0; i < 8; ++i) v |= uint64_t(p[pos + i]) << (8 * i); pos += 8; return int64_t(v); }
    // A length larger than what is left yields the bytes that are there and leaves ok true: a
    // length of 9 with 5 bytes left gives 5 bytes. Only a missing length clears ok.
    std::string String() {
        size_t len = Short();
        if (!ok) return {};
        if (n - pos < len) len = n - pos;
        std::string s(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
        return s;
    }
};

// The length field leaves itself out: a 3-byte payload makes a 7-byte frame whose length says 5.
// The 16 bits have room for payloads of up to 65533 bytes.
Bytes Frame(uint16_t id, const Bytes& payload) {
    Bytes frame(4 + payload.size());
    frame[0] = uint8_t(frame.size() - 2);
    frame[1] = uint8_t((frame.size() - 2) >> 8);
    frame[2] = uint8_t(id);
    frame[3] = uint8_t(id >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Begin, OnBytes and Pump compare against these names; a name added here without a branch there
// would be accepted and behave normally.
constexpr std::array<std::string_view, 6> kMisbehaviours = {"close", "garbage", "split", "zero", "one", "stall"};

}  // namespace

struct GameServer::Impl {
    struct Session;

    GameServerOptions options;
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending; Stop drops it to let the thread end.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::atomic<uint16_t> boundPort{0};
    std::mutex misbehaveMutex;
    std::string misbehave;
    std::atomic<uint64_t> connections{0};
    std::atomic<uint64_t> frames{0};
    // Holds one reference to each open session so that Stop can reach it; Finish takes it out.
    std::set<std::shared_ptr<Session>> sessions;  // network thread only

    void Accept();
    // Returns a copy made under the lock, so a session keeps the mode it was accepted with.
    std::string CurrentMisbehave() {
        std::lock_guard lock(misbehaveMutex);
        return misbehave;
    }
};

// Kept alive by the server's set and by the pointer each pending callback captures, so it is
// destroyed after Finish once the last callback has run.
struct GameServer::Impl::Session : std::enable_shared_from_this<Session> {
    Session(Impl& server, tcp::socket socket, std::string mode, uint64_t index)
        : server(server), socket(std::move(socket)), timer(server.io), mode(std::move(mode)), index(index) {}

    Impl& server;
    tcp::socket socket;
    asio::steady_timer timer;
    std::string mode;
    uint64_t index;
    std::array<uint8_t, 8192> readArea{};
    Bytes stream;                // received bytes not yet cut into frames
    std::deque<Bytes> outgoing;  // frames (or raw bytes) waiting to be written
    // The bytes of the write in flight. asio keeps only a pointer to them, so they must not change
    // before the callback.
    Bytes writing;
    size_t splitPos = 0;
    bool writeInFlight = false;
    bool closeAfterWrites = false;  // a logout: close once what is queued has gone out
    int64_t streamLeft = 0;      // frames of a Stream request not yet queued
    uint16_t streamBodySize = 2;
    Bytes streamBatch;
    // 0 means that no batch is built yet; real body sizes start at 2.
    uint16_t streamBatchBodySize = 0;

    // The odd bytes are queued before the first read, so they precede any answer. Split and stall
    // have no branch here: they act in Pump and OnBytes.
    void Begin() {
        if (mode == "close") { Finish(); return; }
        if (mode == "garbage") {
            // A fixed pseudo-random sequence: the same bytes on every run.
            Bytes junk(48);
            // The seed must not be 0: the shifts and xors below would then yield zeros for ever.
            uint32_t x = 0x9E3779B9u;
            for (auto& b : junk) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; b = uint8_t(x); }
            Queue(std::move(junk));
        } else if (mode == "zero") {
            // A length of 0 leaves no room even for an id. The notice behind it shows whether the
            // client finds the next frame.
            Queue({0x00, 0x00});
            Queue(Notice("after a zero-length body"));
        } else if (mode == "one") {
            Queue({0x01, 0x00, 0x2A});
            Queue(Notice("after a one-byte body"));
        }
        Read();
    }

    static Bytes Notice(std::string_view text) {
        Writer w;
        w.String(text);
        return Frame(DemoProtocol::Notice, w.bytes);
    }

    struct ChatLine {
        int32_t channel;
        std::string sender;
        int32_t senderLevel;
        std::string msg;
        std::string audioUrl;  // "" for a text line
        int32_t audioMs;
    };
    // The audio fields are written for a text line too, as flag 0, an empty string and a number,
    // so the layout does not depend on the kind of line.
    static Bytes Chat(const ChatLine& line) {
        Writer w;
        w.Int(line.channel);
        w.String(line.sender);
        w.String("");  // senderIcon: the item's own
        w.Int(line.senderLevel);
        w.String(line.msg);
        w.Byte(line.audioUrl.empty() ? 0 : 1);
        w.String(line.audioUrl);
        w.Int(line.audioMs);
        return Frame(DemoProtocol::Chat, w.bytes);
    }

    // Can run twice for one session, because closing the socket ends a pending read or write with
    // an error whose callback comes here again. Each step tolerates the repeat. The caller must
    // hold a shared pointer, since the erase may drop the set's own.
    void Finish() {
        asio::error_code ignored;
        timer.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        server.sessions.erase(shared_from_this());
    }

    void Read() {
        // After a logout has closed the socket inside OnBytes, the next read simply fails and ends
        // the chain.
        socket.async_read_some(asio::buffer(readArea), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
            if (ec) { self->Finish(); return; }
            self->OnBytes(n);
            self->Read();
        });
    }

    // TCP keeps no frame borders, so an incomplete frame stays in stream for the next call. With
    // 04 00 EA 03 01 the length asks for 4 body bytes, 3 are there, and all five wait.
    void OnBytes(size_t n) {
        if (mode == "stall") return;  // reads everything, answers nothing
        stream.insert(stream.end(), readArea.begin(), readArea.begin() + ptrdiff_t(n));
        size_t pos = 0;
        while (stream.size() - pos >= 2) {
            size_t len = size_t(stream[pos] | stream[pos + 1] << 8);
            if (stream.size() - pos - 2 < len) break;
            const uint8_t* body = stream.data() + pos + 2;
            pos += 2 + len;
            server.frames.fetch_add(1);
            // A body of 0 or 1 bytes has no id: it is counted but not answered.
            if (len >= 2) Handle(body, len);
        }
        // Erased only after the loop, because body points into stream while Handle runs.
        stream.erase(stream.begin(), stream.begin() + ptrdiff_t(pos));
    }

    void Handle(const uint8_t* body, size_t len) {
        Reader r{body, len};
        uint16_t id = r.Short();
        Writer w;
        switch (id) {
            case DemoProtocol::Login: {
                std::string account = r.String();
                r.String();  // token: the demo accepts any
                if (account.empty()) account = "guest";
                w.Int(0);
                // The index counts from 0, so the first connection gets player id 10000 and the
                // next 10001.
                w.Long(int64_t(10000 + index));
                w.String(account);
                Queue(Frame(DemoProtocol::Login, w.bytes));
                Queue(Notice("Welcome to the demo server, " + account));
                Queue(Chat({1, "Mira", 27, "Hello " + account + ", welcome to the world channel [:88]", "", 0}));
                Queue(Chat({1, "Tomo", 31, "", server.options.voiceUrl, 3500}));
                break;
            }
            case DemoProtocol::Echo:
                // The first two bytes of body are the id, which Frame writes anew.
                Queue(Frame(DemoProtocol::Echo, Bytes(body + 2, body + len)));
                break;
            case DemoProtocol::Ping: {
                int64_t client = r.Long();
                w.Long(client);
                w.Long(NowMs());
                Queue(Frame(DemoProtocol::Ping, w.bytes));
                break;
            }
            case DemoProtocol::Logout:
                // Pump closes once outgoing is empty, so earlier answers still go out. Stream
                // frames not yet queued are dropped.
                closeAfterWrites = true;
                Pump();
                break;
            case DemoProtocol::Stream: {
                int32_t count = r.Int();
                uint16_t size = r.Short();
                // Counts of several requests add up, while the latest body size applies to every
                // frame not yet batched. The size is at least 2 to hold the id.
                streamLeft += count > 0 ? count : 0;
                streamBodySize = size < 2 ? 2 : size;
                Pump();
                break;
            }
            default:
                w.Short(id);
                w.String("unknown protocol id");
                Queue(Frame(DemoProtocol::Error, w.bytes));
        }
    }

    void Queue(Bytes bytes) {
        outgoing.push_back(std::move(bytes));
        Pump();
    }

    // Starts the next write: queued frames first, then the next batch of a stream.
    void Pump() {
        // A second write before the first has ended would replace writing under asio and mix the
        // bytes of two frames. The callback calls Pump again.
        if (writeInFlight || !socket.is_open()) return;
        if (closeAfterWrites && outgoing.empty()) {
            Finish();
            return;
        }
        if (outgoing.empty() && streamLeft > 0) {
            // Streams go out in batches of about 64 KiB, built once per body size.
            size_t frameSize = 2 + size_t(streamBodySize);
            // A 100-byte body makes 102-byte frames, 642 to a batch. A 65535-byte body makes the
            // division 0, and the max keeps one frame.
            size_t perBatch = std::max<size_t>(1, 65536 / frameSize);
            if (streamBatchBodySize != streamBodySize) {
                streamBatch.assign(perBatch * frameSize, 0x5A);
                for (size_t start = 0; start < streamBatch.size(); start += frameSize) {
                    streamBatch[start] = uint8_t(streamBodySize);
                    streamBatch[start + 1] = uint8_t(streamBodySize >> 8);
                    streamBatch[start + 2] = uint8_t(DemoProtocol::StreamFrame);
                    streamBatch[start + 3] = uint8_t(DemoProtocol::StreamFrame >> 8);
                }
                streamBatchBodySize = streamBodySize;
            }
            // The last batch is a prefix of the cached one: 1000 frames in batches of 642 go out
            // as 642 and 358.
            size_t frames = std::min<size_t>(perBatch, size_t(streamLeft));
            streamLeft -= int64_t(frames);
            outgoing.emplace_back(streamBatch.begin(), streamBatch.begin() + ptrdiff_t(frames * frameSize));
        }
        if (outgoing.empty()) return;
        writing = std::move(outgoing.front());
        outgoing.pop_front();
        writeInFlight = true;
        splitPos = 0;
        if (mode == "split") WriteOneByte();
        else
            asio::async_write(socket, asio::buffer(writing), [self = shared_from_this()](const asio::error_code& ec, size_t) {
                self->writeInFlight = false;
                if (ec) { self->Finish(); return; }
                self->Pump();
            });
    }

    // Split mode: one byte per write with a pause between, so each arrives in its own receive.
    void WriteOneByte() {
        // writeInFlight stays true through the pauses, so Pump cannot replace writing halfway.
        asio::async_write(socket, asio::buffer(&writing[splitPos], 1), [self = shared_from_this()](const asio::error_code& ec, size_t) {
            if (ec) { self->writeInFlight = false; self->Finish(); return; }
            if (++self->splitPos >= self->writing.size()) {
                self->writeInFlight = false;
                self->Pump();
                return;
            }
            self->timer.expires_after(std::chrono::milliseconds(2));
            self->timer.async_wait([self](const asio::error_code& ec) {
                // The wait is cancelled by Finish, which has already closed the session.
                if (ec) return;
                self->WriteOneByte();
            });
        });
    }
};

void GameServer::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec) return;  // closed by Stop
        uint64_t index = connections.fetch_add(1);
        asio::error_code ignored;
        // Without this the system could hold small writes back and join them, which would defeat
        // split mode.
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<Session>(*this, std::move(socket), CurrentMisbehave(), index);
        // Inserted before Begin, because Begin may finish the session at once and must find the
        // entry to erase.
        sessions.insert(session);
        session->Begin();
        Accept();
    });
}

GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->misbehave = impl_->options.misbehave;
}

GameServer::~GameServer() { Stop(); }

bool GameServer::IsKnownMisbehave(const std::string& misbehave) {
    if (misbehave.empty()) return true;
    for (auto m : kMisbehaviours)
        if (m == misbehave) return true;
    return false;
}

// A call while the server runs changes nothing and returns true. A failed one closes the acceptor,
// so Start can be tried again.
bool GameServer::Start(std::string& error) {
    auto& s = *impl_;
    if (s.thread.joinable()) return true;
    if (!IsKnownMisbehave(s.options.misbehave)) {
        error = "unknown misbehave mode \"" + s.options.misbehave + "\"; use close, garbage, split, zero, one or stall";
        return false;
    }
    asio::error_code ec;
    auto address = asio::ip::make_address(s.options.host, ec);
    if (ec) {
        error = "game server host \"" + s.options.host + "\" is not an IP address: " + ec.message();
        return false;
    }
    tcp::endpoint endpoint(address, s.options.port);
    // Each step runs only if those before it succeeded, so ec keeps the first failure.
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "game server cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) + ": " + ec.message();
        asio::error_code ignored;
        s.acceptor.close(ignored);
        return false;
    }
    // Asked back from the socket, since port 0 lets the system choose.
    s.boundPort = s.acceptor.local_endpoint().port();
    // The guard and the first accept are in place before the thread starts, so run() has work and
    // the acceptor is not shared.
    s.work.emplace(asio::make_work_guard(s.io));
    s.Accept();
    s.thread = std::thread([&s] {
        for (;;) {
            try {
                s.io.run();
                return;
            } catch (const std::exception&) {
                // One session's failure (out of memory) must not end the server; go on serving.
            }
        }
    });
    return true;
}

// The acceptor and the sessions are closed on the thread that uses them. Calling this from that
// thread would make it join itself.
void GameServer::Stop() {
    auto& s = *impl_;
    if (!s.thread.joinable()) return;
    asio::post(s.io, [&s] {
        asio::error_code ignored;
        s.acceptor.close(ignored);
        // A copy, because Finish erases from the set and would invalidate the loop's iterator.
        auto sessions = s.sessions;
        for (auto& session : sessions) session->Finish();
        s.work.reset();
    });
    s.thread.join();
    // Clears the stopped state, without which run() would return at once after another Start.
    s.io.restart();
}

// 0 until a Start has succeeded; Stop does not reset it.
uint16_t GameServer::port() const { return impl_->boundPort; }

// The name is not checked here; an unknown one behaves like "".
void GameServer::SetMisbehave(const std::string& misbehave) {
    std::lock_guard lock(impl_->misbehaveMutex);
    impl_->misbehave = misbehave;
}

uint64_t GameServer::connectionCount() const { return impl_->connections; }
uint64_t GameServer::framesReceived() const { return impl_->frames; }
