// Throughput of the server connection, side by side with its limits:
//  1. frames per second delivered through the socket client and the per-frame dispatch, against
//     a minimal blocking reader of the same framing on the same stream from the same server;
//  2. byte buffer writes and reads per second, against a bare memcpy codec of the same fields.
// Result lines: bench/common/Bench.h (ratio 1.00 = as fast as the limit).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <asio.hpp>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/NotiConst.h"
#include "shell/net/NetworkManager.h"
#include "shell/core/ManagerName.h"
#include "shell/net/SocketCommand.h"
#include "shell/script/LuaManager.h"
#include "shell/net/ByteBuffer.h"
#include "shell/net/SocketClient.h"
#include "tools/gameshell-devserver/GameServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<uint8_t> StreamRequest(int count, int bodySize) {
    ByteBuffer b;
    b.WriteShort(DemoProtocol::Stream);
    b.WriteInt(count);
    b.WriteShort(uint16_t(bodySize));
    return b.ToBytes();
}

// The shell's path: the network thread frames into the app's event queue; each frame of the
// engine hands the events on through "DispatchMessage" and SocketCommand to "Network.OnSocket",
// a Lua handler reading one field (or, without a script host, to nothing).
double ShellFramesPerSecond(uint16_t port, int count, int bodySize, bool script) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 60;
    orvel::Engine engine(options);
    orvel::GameObject::Create("GameManager");
    AppFacade& facade = AppFacade::Instance();
    facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
    LuaManager* lua = script ? facade.AddManager<LuaManager>(ManagerName::Lua) : nullptr;
    if (lua)
        lua->lua()->DoString(R"(
            Network = { handled = 0, sum = 0 }
            function Network.OnSocket(id, buffer)
                Network.handled = Network.handled + 1
                if id == 2002 then Network.sum = Network.sum + buffer:ReadByte() end
            end)");
    AppConst::Current().SocketAddress = "127.0.0.1";
    AppConst::Current().SocketPort = port;
    auto* net = facade.AddManager<NetworkManager>(ManagerName::Network);
    net->SendConnect();
    while (NetworkManager::processedCount() == 0) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto start = Clock::now();
    net->socket().WriteMessage(StreamRequest(count, bodySize));
    // A frame with nothing to do gives the network thread the machine.
    while (NetworkManager::processedCount() < count + 1) {
        int64_t before = NetworkManager::processedCount();
        engine.Step();
        if (NetworkManager::processedCount() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double seconds = Seconds(start);
    if (lua && lua->lua()->DoString("return Network.handled").at(0).toNumber() != count + 1) std::puts("lost frames");
    return count / seconds;
}

// The limit: a blocking socket, one big read area, frames cut in place, no allocation.
double RawFramesPerSecond(uint16_t port, int count, int bodySize) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    socket.set_option(asio::ip::tcp::no_delay(true));
    std::vector<uint8_t> request = StreamRequest(count, bodySize);
    std::vector<uint8_t> frame(2 + request.size());
    frame[0] = uint8_t(request.size());
    frame[1] = uint8_t(request.size() >> 8);
    std::memcpy(frame.data() + 2, request.data(), request.size());
    std::vector<uint8_t> area(65536 * 2);
    size_t have = 0;
    int frames = 0;
    int64_t sum = 0;
    auto start = Clock::now();
    asio::write(socket, asio::buffer(frame));
    while (frames < count) {
        have += socket.read_some(asio::buffer(area.data() + have, area.size() - have));
        size_t pos = 0;
        while (have - pos >= 3) {
            size_t len = size_t(area[pos] | area[pos + 1] << 8);
            if (have - pos - 2 < len) break;
            sum += area[pos + 2] | area[pos + 3] << 8;
            pos += 2 + len;
            ++frames;
        }
        std::memmove(area.data(), area.data() + pos, have - pos);
        have -= pos;
    }
    double seconds = Seconds(start);
    if (sum == 42) std::puts("");
    return count / seconds;
}

struct Message {
    int32_t a;
    uint16_t b;
    int64_t c;
    double d;
    char s[8];
};

// Ten operations per message: five writes, five reads.
double ByteBufferOpsPerSecond(int messages) {
    int64_t sum = 0;
    auto start = Clock::now();
    for (int i = 0; i < messages; ++i) {
        ByteBuffer w;
        w.WriteInt(i);
        w.WriteShort(uint16_t(i));
        w.WriteLong(int64_t(i) << 20);
        w.WriteDouble(i * 0.5);
        w.WriteString("position");
        ByteBuffer r(w.ToBytes());
        sum += r.ReadInt() + r.ReadShort() + r.ReadLong() + int64_t(r.ReadDouble()) + int64_t(r.ReadString().size());
    }
    double seconds = Seconds(start);
    if (sum == 42) std::puts("");
    return messages * 10.0 / seconds;
}

double MemcpyOpsPerSecond(int messages) {
    int64_t sum = 0;
    uint8_t area[64];
    auto start = Clock::now();
    for (int i = 0; i < messages; ++i) {
        Message m{i, uint16_t(i), int64_t(i) << 20, i * 0.5, {'p', 'o', 's', 'i', 't', 'i', 'o', 'n'}};
        size_t p = 0;
        std::memcpy(area + p, &m.a, 4), p += 4;
        std::memcpy(area + p, &m.b, 2), p += 2;
        std::memcpy(area + p, &m.c, 8), p += 8;
        std::memcpy(area + p, &m.d, 8), p += 8;
        std::memcpy(area + p, m.s, 8), p += 8;
        asm volatile("" : : "r"(area) : "memory");
        Message o;
        p = 0;
        std::memcpy(&o.a, area + p, 4), p += 4;
        std::memcpy(&o.b, area + p, 2), p += 2;
        std::memcpy(&o.c, area + p, 8), p += 8;
        std::memcpy(&o.d, area + p, 8), p += 8;
        std::memcpy(o.s, area + p, 8), p += 8;
        sum += o.a + o.b + o.c + int64_t(o.d) + o.s[0];
    }
    double seconds = Seconds(start);
    if (sum == 42) std::puts("");
    return messages * 10.0 / seconds;
}

// The median of `runs` measured rates.
template <class F>
double MedianRate(int runs, F f) {
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) rates.push_back(f());
    return bench::Median(std::move(rates));
}

}  // namespace

int main(int argc, char** argv) {
    double scale = argc > 1 ? std::atof(argv[1]) : 1.0;  // e.g. 0.1 for a quick look
    int only = argc > 2 ? std::atoi(argv[2]) : 0;        // one body size (0: all cases)
    orvel::Log::SetConsoleLevel(orvel::LogLevel::Error);
    GameServer server;
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench_net: %s\n", error.c_str());
        return 1;
    }
    const int runs = bench::Runs(3);
    for (int bodySize : {16, 256, 4096}) {
        if (only && bodySize != only) continue;
        int count = int(scale * (bodySize == 16 ? 2000000 : bodySize == 256 ? 400000 : 40000));
        double raw = MedianRate(runs, [&] { return RawFramesPerSecond(server.port(), count, bodySize); });
        double shell = MedianRate(runs, [&] { return ShellFramesPerSecond(server.port(), count, bodySize, false); });
        double script = MedianRate(runs, [&] { return ShellFramesPerSecond(server.port(), count, bodySize, true); });
        std::string size = std::to_string(bodySize) + "B";
        auto conditions = [&](const char* handler) {
            return bench::Conditions()
                .Add("frames", count)
                .Add("body", size)
                .Add("server", "devserver_loopback")
                .Add("handler", handler)
                .Add("reference", "blocking_reader_same_framing")
                .Add("runs", runs);
        };
        bench::Target target = bodySize == 16 ? bench::AtLeast(0.5) : bodySize == 4096 ? bench::AtLeast(0.8) : bench::ForInformation();
        bench::Report("net.frames." + size, {script, "frames/s"}, bench::Figure{raw, "frames/s"}, target,
                      conditions("Lua_Network.OnSocket_reads_a_byte"));
        bench::Report("net.frames." + size + ".dispatch", {shell, "frames/s"}, bench::Figure{raw, "frames/s"},
                      bench::ForInformation(), conditions("none_(queue_and_dispatch_only)"));
    }
    if (only) return 0;
    int messages = int(scale * 2000000);
    double bb = MedianRate(runs, [&] { return ByteBufferOpsPerSecond(messages); });
    double mc = MedianRate(runs, [&] { return MemcpyOpsPerSecond(messages); });
    bench::Report("net.bytebuffer", {bb, "ops/s"}, bench::Figure{mc, "ops/s"}, bench::ForInformation(),
                  bench::Conditions()
                      .Add("messages", messages)
                      .Add("ops/message", "5_writes+5_reads")
                      .Add("fields", "int,short,long,double,string8")
                      .Add("reference", "memcpy_codec")
                      .Add("runs", runs));
    server.Stop();
    return 0;
}
