// Cuts an arbitrary byte stream into arbitrary receives and checks that the socket client posts
// exactly the frames a straightforward reading of the whole stream finds, whatever the cuts.
#include <cstdlib>
#include <vector>

#include "orvel/Log.h"
#include "shell/net/SocketClient.h"

namespace {

struct Frame {
    int id;
    std::vector<uint8_t> payload;
    bool operator==(const Frame&) const = default;
};

std::vector<Frame> posted;

// The reference: read lengths while at least three bytes remain; a body without a full id stops.
std::vector<Frame> Reference(const uint8_t* p, size_t n, bool& failed) {
    std::vector<Frame> frames;
    failed = false;
    size_t pos = 0;
    while (n - pos >= 3) {
        size_t len = size_t(p[pos] | p[pos + 1] << 8);
        if (n - pos - 2 < len) break;
        const uint8_t* body = p + pos + 2;
        pos += 2 + len;
        if (len < 2) {
            failed = true;
            break;
        }
        frames.push_back({body[0] | body[1] << 8, std::vector<uint8_t>(body + 2, body + len)});
    }
    return frames;
}

SocketClient& Client() {
    static SocketClient* client = [] {
        orvel::Log::SetConsoleEnabled(false);
        auto* c = new SocketClient([](int id, std::shared_ptr<ByteBuffer> buffer) {
            posted.push_back({id, std::vector<uint8_t>(buffer->data() + buffer->position(), buffer->data() + buffer->length())});
        });
        c->OnRegister();
        return c;
    }();
    return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the receive sizes; the rest is the stream.
    unsigned seed = data[0];
    const uint8_t* stream = data + 1;
    size_t n = size - 1;

    SocketClient& client = Client();
    client.Close();
    posted.clear();
    bool threw = false;
    size_t pos = 0;
    while (pos < n && !threw) {
        seed = seed * 1103515245u + 12345u;
        size_t chunk = 1 + (seed >> 16) % 9;
        if ((seed >> 8) % 4 == 0) chunk = 1 + (seed >> 4) % SocketClient::MAX_READ;
        if (chunk > n - pos) chunk = n - pos;
        try {
            client.OnReceive(stream + pos, chunk);
        } catch (const ByteBufferError&) {
            threw = true;
        }
        pos += chunk;
    }
    bool failed = false;
    auto expected = Reference(stream, n, failed);
    if (posted != expected || threw != failed) std::abort();
    if (threw && client.pendingBytes() != 0) std::abort();
    return 0;
}
