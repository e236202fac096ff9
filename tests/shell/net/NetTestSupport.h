#pragma once
// Helpers of the network tests: an event recorder, a log recorder and a raw TCP peer that
// writes and reads exact bytes on loopback.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "orvel/Log.h"
#include "shell/net/ByteBuffer.h"
#include "tests/support/LogCapture.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(5);

// Polls `done` until it holds or the time-out passes (test threads only).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Event {
    int id;
    std::shared_ptr<ByteBuffer> buffer;
};

// Records the events a socket client posts, from any thread.
class EventLog {
public:
    void Add(int id, std::shared_ptr<ByteBuffer> buffer) {
        std::lock_guard lock(mutex_);
        events_.push_back({id, std::move(buffer)});
    }
    auto Sink() {
        return [this](int id, std::shared_ptr<ByteBuffer> buffer) { Add(id, std::move(buffer)); };
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = kTimeout) const {
        return WaitUntil([&] { return size() >= count; }, timeout);
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<int> ids() const {
        std::vector<int> out;
        for (auto& e : events()) out.push_back(e.id);
        return out;
    }
    Event at(size_t i) const {
        std::lock_guard lock(mutex_);
        return events_.at(i);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

using LogCapture = ::test::LogCapture;

// One listening socket on loopback; Accept() takes one connection. Everything is synchronous
// with a time-out, on the test's thread.
class RawPeer {
public:
    explicit RawPeer(const std::string& address = "127.0.0.1") : acceptor_(io_) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), 0);
        asio::error_code ec;
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(16, ec);
        if (!ec) acceptor_.non_blocking(true, ec);
        ok_ = !ec;
        if (ok_) port_ = acceptor_.local_endpoint().port();
    }

    bool ok() const { return ok_; }
    int port() const { return port_; }

    bool Accept() {
        auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline) {
            asio::error_code ec;
            socket_ = std::make_unique<asio::ip::tcp::socket>(io_);
            acceptor_.accept(*socket_, ec);
            if (!ec) {
                socket_->set_option(asio::ip::tcp::no_delay(true));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void Write(const Bytes& bytes) { asio::write(*socket_, asio::buffer(bytes)); }

    // Reads exactly n bytes (or fewer if the time-out passes or the client closes).
    Bytes Read(size_t n) {
        Bytes out(n);
        size_t got = 0;
        socket_->non_blocking(true);
        auto deadline = Clock::now() + kTimeout;
        while (got < n && Clock::now() < deadline) {
            asio::error_code ec;
            size_t k = socket_->read_some(asio::buffer(out.data() + got, n - got), ec);
            if (ec == asio::error::would_block) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (ec) break;
            got += k;
        }
        out.resize(got);
        return out;
    }

    // Closes gracefully (the client reads end of stream), or with a reset.
    void Close(bool reset = false) {
        if (!socket_) return;
        asio::error_code ec;
        if (reset) socket_->set_option(asio::socket_base::linger(true, 0), ec);
        socket_->close(ec);
    }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<asio::ip::tcp::socket> socket_;
    bool ok_ = false;
    int port_ = 0;
};

inline Bytes Rest(ByteBuffer& buffer) {
    return Bytes(buffer.data() + buffer.position(), buffer.data() + buffer.length());
}

}  // namespace nettest
