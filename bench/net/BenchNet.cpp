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
#include <lua.hpp>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/LuaExports.h"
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
    InstallShellExports();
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

// The frames of a stream as they arrive (length prefix, id, body), at most `maxBytes` of them.
std::vector<uint8_t> ReceiveFrames(uint16_t port, int count, int bodySize, size_t maxBytes, int& kept) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    std::vector<uint8_t> request = StreamRequest(count, bodySize);
    std::vector<uint8_t> frame(2 + request.size());
    frame[0] = uint8_t(request.size());
    frame[1] = uint8_t(request.size() >> 8);
    std::memcpy(frame.data() + 2, request.data(), request.size());
    asio::write(socket, asio::buffer(frame));
    std::vector<uint8_t> all;
    std::vector<uint8_t> area(65536);
    int frames = 0;
    kept = 0;
    size_t pos = 0;
    while (frames < count) {
        size_t n = socket.read_some(asio::buffer(area));
        all.insert(all.end(), area.begin(), area.begin() + n);
        while (all.size() - pos >= 2) {
            size_t len = size_t(all[pos] | all[pos + 1] << 8);
            if (all.size() - pos - 2 < len) break;
            pos += 2 + len;
            ++frames;
            if (pos <= maxBytes) kept = frames;
        }
    }
    all.resize(std::min(all.size(), maxBytes));
    return all;
}

// A buffer in the raw form: a pointer into the received bytes, reused for every frame.
struct LightBuffer {
    const uint8_t* data;
    size_t size, pos;
};

int LightReadByte(lua_State* L) {
    auto* b = static_cast<LightBuffer*>(lua_touserdata(L, 1));
    lua_pushinteger(L, b && b->pos < b->size ? b->data[b->pos++] : 0);
    return 1;
}

// The limit of the binding: the already-received frames handed one by one to the same
// "Network.OnSocket" through the raw C API (one lua_pcall per frame, one reused userdata).
double RawLuaFramesPerSecond(const std::vector<uint8_t>& frames, int kept, int count) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "LightBuffer");
    lua_newtable(L);
    lua_pushcfunction(L, LightReadByte);
    lua_setfield(L, -2, "ReadByte");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_dostring(L, R"(
        Network = { handled = 0, sum = 0 }
        function Network.OnSocket(id, buffer)
            Network.handled = Network.handled + 1
            if id == 2002 then Network.sum = Network.sum + buffer:ReadByte() end
        end)");
    auto* light = static_cast<LightBuffer*>(lua_newuserdata(L, sizeof(LightBuffer)));
    luaL_getmetatable(L, "LightBuffer");
    lua_setmetatable(L, -2);
    int buffer = lua_gettop(L);
    auto start = Clock::now();
    size_t pos = 0;
    for (int i = 0, k = 0; i < count; ++i, ++k) {
        if (k == kept) k = 0, pos = 0;
        size_t len = size_t(frames[pos] | frames[pos + 1] << 8);
        int id = frames[pos + 2] | frames[pos + 3] << 8;
        *light = {frames.data() + pos + 4, len - 2, 0};
        pos += 2 + len;
        lua_getglobal(L, "Network");
        lua_getfield(L, -1, "OnSocket");
        lua_pushinteger(L, id);
        lua_pushvalue(L, buffer);
        if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
        lua_pop(L, 1);
    }
    double seconds = Seconds(start);
    lua_close(L);
    return count / seconds;
}

struct Message {
    int32_t a;
    uint16_t b;
    int64_t c;
    double d;
    char s[8];
};

Message MessageFor(int i) { return {i, uint16_t(i), int64_t(i) << 20, i * 0.5, {'p', 'o', 's', 'i', 't', 'i', 'o', 'n'}}; }

// Ten operations per message, five writes and five reads, with one writer and one reader
// reused for every message (as a sender filling one buffer per message would). The message is
// hidden from the optimizer on the way in and on the way out, on both sides alike.
double ByteBufferOpsPerSecond(int messages) {
    int64_t sum = 0;
    ByteBuffer w, r;
    auto start = Clock::now();
    for (int i = 0; i < messages; ++i) {
        Message m = MessageFor(i);
        bench::DoNotOptimize(m);
        w.SetData();
        w.WriteInt(m.a);
        w.WriteShort(m.b);
        w.WriteLong(m.c);
        w.WriteDouble(m.d);
        w.WriteString(std::string_view(m.s, sizeof m.s));
        r.SetData({w.data(), w.length()});
        Message o{r.ReadInt(), r.ReadShort(), r.ReadLong(), r.ReadDouble(), {}};
        std::string s = r.ReadString();
        std::memcpy(o.s, s.data(), std::min(s.size(), sizeof o.s));
        bench::DoNotOptimize(o);
        sum += o.a + o.s[0];
    }
    double seconds = Seconds(start);
    if (sum == 42) std::puts("");
    return messages * 10.0 / seconds;
}

// The limit: the same layout written into and read back from a stack array with memcpy.
double MemcpyOpsPerSecond(int messages) {
    int64_t sum = 0;
    uint8_t area[64];
    auto start = Clock::now();
    for (int i = 0; i < messages; ++i) {
        Message m = MessageFor(i);
        bench::DoNotOptimize(m);
        size_t p = 0;
        std::memcpy(area + p, &m.a, 4), p += 4;
        std::memcpy(area + p, &m.b, 2), p += 2;
        std::memcpy(area + p, &m.c, 8), p += 8;
        std::memcpy(area + p, &m.d, 8), p += 8;
        std::memcpy(area + p, m.s, 8), p += 8;
        bench::DoNotOptimize(area);
        Message o;
        p = 0;
        std::memcpy(&o.a, area + p, 4), p += 4;
        std::memcpy(&o.b, area + p, 2), p += 2;
        std::memcpy(&o.c, area + p, 8), p += 8;
        std::memcpy(&o.d, area + p, 8), p += 8;
        std::memcpy(o.s, area + p, 8), p += 8;
        bench::DoNotOptimize(o);
        sum += o.a + o.s[0];
    }
    double seconds = Seconds(start);
    if (sum == 42) std::puts("");
    return messages * 10.0 / seconds;
}

// The same ten operations from a script, through the bound ByteBuffer.
double LuaByteBufferOpsPerSecond(int messages) {
    orvel::Engine engine;
    orvel::GameObject::Create("GameManager");
    InstallShellExports();
    LuaManager* lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    lua->lua()->DoString(R"(
        function Codec(n)
            local sum = 0
            for i = 1, n do
                local w = ByteBuffer.New()
                w:WriteInt(i) w:WriteShort(i) w:WriteLong(i * 1048576) w:WriteDouble(i * 0.5) w:WriteString("position")
                local r = ByteBuffer.New(w:ToBytes())
                sum = sum + r:ReadInt() + r:ReadShort() + r:ReadLong() + r:ReadDouble() + #r:ReadString()
            end
            return sum
        end)");
    auto start = Clock::now();
    lua->lua()->Call("Codec", {messages});
    return messages * 10.0 / Seconds(start);
}

// A line from rates measured in pairs (ours[i] with reference[i]): the figures are the medians,
// the ratio the median of the pairs' ratios, with the runs and the spread of those ratios.
void ReportRates(const std::string& name, const std::vector<double>& ours, const std::vector<double>& reference,
                 const char* unit, bench::Target target, bench::Conditions conditions) {
    std::vector<double> a, b;  // seconds per unit: Paired compares costs
    for (size_t i = 0; i < ours.size() && i < reference.size(); ++i) {
        a.push_back(1 / ours[i]);
        b.push_back(1 / reference[i]);
    }
    bench::Report(name, bench::Paired(a, b), bench::Rate(1, unit), target, std::move(conditions));
}

// A rate measured over at least `minSeconds`: `frames(seconds)` is run again until the time adds
// up, so that a fast side is not timed over a few milliseconds.
template <class F>
double SteadyRate(double minSeconds, F frames) {
    double total = 0, seconds = 0;
    do {
        double s = 0;
        total += frames(s);
        seconds += s;
    } while (seconds < minSeconds);
    return total / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = argc > 1 ? std::atof(argv[1]) : 1.0;  // e.g. 0.1 for a quick look
    int only = argc > 2 ? std::atoi(argv[2]) : 0;        // one body size, -1 the byte buffer only (0: all cases)
    orvel::Log::SetConsoleLevel(orvel::LogLevel::Error);
    GameServer server;
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench_net: %s\n", error.c_str());
        return 1;
    }
    const int runs = bench::Runs(9);
    for (int bodySize : {16, 256, 4096}) {
        if (only && bodySize != only) continue;
        // About half a second of the shell's side at each size, so that a run is not a blip.
        int count = int(scale * (bodySize == 16 ? 2000000 : bodySize == 256 ? 1000000 : 200000));
        int kept = 0;
        std::vector<uint8_t> received = ReceiveFrames(server.port(), count, bodySize, 64u << 20, kept);
        // The references run in a few milliseconds at small bodies: each of their figures is
        // taken over at least 0.2 s.
        auto Steady = [&](auto rate) {
            return SteadyRate(0.2, [&](double& seconds) {
                seconds = count / rate();
                return double(count);
            });
        };
        // The sides in turn, run by run, so that a change of load falls on all of them alike.
        std::vector<double> raws, shells, scripts, bindings;
        for (int run = 0; run < runs; ++run) {
            raws.push_back(Steady([&] { return RawFramesPerSecond(server.port(), count, bodySize); }));
            shells.push_back(ShellFramesPerSecond(server.port(), count, bodySize, false));
            scripts.push_back(ShellFramesPerSecond(server.port(), count, bodySize, true));
            bindings.push_back(Steady([&] { return RawLuaFramesPerSecond(received, kept, count); }));
        }
        std::string size = std::to_string(bodySize) + "B";
        auto conditions = [&](const char* handler) {
            return bench::Conditions()
                .Add("frames", count)
                .Add("body", size)
                .Add("server", "devserver_loopback")
                .Add("handler", handler)
                .Add("reference", "blocking_reader_same_framing");
        };
        bench::Target target = bodySize == 4096 ? bench::AtLeast(0.8) : bench::ForInformation();
        ReportRates("net.frames." + size, scripts, raws, "frames/s", target, conditions("Lua_Network.OnSocket_reads_a_byte"));
        ReportRates("net.frames." + size + ".binding", scripts, bindings, "frames/s",
                    bodySize == 16 ? bench::AtLeast(0.5) : bench::ForInformation(),
                    bench::Conditions()
                        .Add("frames", count)
                        .Add("body", size)
                        .Add("handler", "Lua_Network.OnSocket_reads_a_byte")
                        .Add("reference", "received_frames_raw_lua_pcall_per_frame_reused_userdata"));
        ReportRates("net.frames." + size + ".dispatch", shells, raws, "frames/s", bench::ForInformation(),
                    conditions("none_(queue_and_dispatch_only)"));
    }
    if (only > 0) return 0;
    int messages = int(scale * 2000000);
    std::vector<double> bbs, mcs, lbs;
    // In turn, as the frames are, each figure taken over at least 0.2 s (a run of the C++ codecs
    // is a few tens of milliseconds).
    auto steady = [](auto rate, int n) {
        return SteadyRate(0.2, [&](double& seconds) {
            seconds = n * 10.0 / rate(n);
            return n * 10.0;
        });
    };
    for (int run = 0; run < runs; ++run) {
        bbs.push_back(steady(ByteBufferOpsPerSecond, messages));
        mcs.push_back(steady(MemcpyOpsPerSecond, messages));
        lbs.push_back(steady(LuaByteBufferOpsPerSecond, messages / 4));
    }
    ReportRates("net.bytebuffer.lua", lbs, mcs, "ops/s", bench::ForInformation(),
                bench::Conditions()
                    .Add("messages", messages / 4)
                    .Add("ops/message", "5_writes+5_reads_from_Lua")
                    .Add("fields", "int,short,long,double,string8")
                    .Add("reference", "memcpy_codec_C++"));
    ReportRates("net.bytebuffer", bbs, mcs, "ops/s", bench::AtLeast(0.25),
                bench::Conditions()
                    .Add("messages", messages)
                    .Add("ops/message", "5_writes+5_reads")
                    .Add("fields", "int,short,long,double,string8")
                    .Add("buffers", "one_writer+one_reader_reused")
                    .Add("reference", "memcpy_codec"));
    server.Stop();
    return 0;
}
