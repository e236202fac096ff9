// The network manager on a running app, with its scripts, against the demo game server.
#include "shell/net/NetworkManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "NetScriptApp.h"
#include "shell/config/AppConst.h"
#include "shell/net/SocketClient.h"
#include "tools/gameshell-devserver/GameServer.h"

namespace {

using namespace nettest;

// A script side that records what "Network.OnSocket" gets, frame by frame.
constexpr const char* kNetworkScript = R"(
    Network = { ids = {}, values = {}, frames = {}, frame = 0 }
    function Network.Start() Network.started = true end
    function Network.Unload() Network.unloaded = true end
    function Network.Sum(a, b) return a + b, 'sum' end
    function Network.OnSocket(id, buffer)
        Network.ids[#Network.ids + 1] = id
        Network.frames[#Network.frames + 1] = Network.frame
        if id == 1002 then
            Network.values[#Network.values + 1] = buffer:ReadInt()
            Network.kept = Network.kept or buffer
        end
        if Network.failOn == id then error('handler broke on ' .. id) end
    end
    function send(id, value)
        local b = ByteBuffer.New()
        b:WriteShort(id)
        if value then b:WriteInt(value) end
        LuaHelper.GetNetManager():SendMessage(b)
    end
    function ids() return table.concat(Network.ids, ' ') end)";

class NetworkManagerTest : public NetScriptApp {
protected:
    GameServer server;
    int frame = 0;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        AppConst::Current().SocketAddress = "127.0.0.1";
        AppConst::Current().SocketPort = server.port();
        Run(kNetworkScript);
    }

    void Step() {
        Run("Network.frame = " + std::to_string(++frame));
        engine->Step();
    }
    // Runs frames until `done` (the test thread may sleep between frames; frames never wait).
    bool RunUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Step();
            return done();
        });
    }
    int Count() { return std::stoi(Eval("return #Network.ids")); }
};

TEST_F(NetworkManagerTest, DeliversEventsToTheScriptsInOrder) {
    net->OnInit();
    EXPECT_EQ(Eval("return Network.started"), "true");
    Run("LuaHelper.GetNetManager():SendConnect()");
    ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
    EXPECT_EQ(Eval("return ids()"), "101");
    EXPECT_EQ(Eval("return LuaHelper.GetNetManager():IsConnected()"), "true");

    // Three answers arrive between two frames and are handed on in the next one, in order.
    Run("send(1002, 1) send(1002, 2) send(1002, 3)");
    EXPECT_EQ(Eval("return NetworkManager.sendCount"), "3");
    ASSERT_TRUE(WaitUntil([&] { return NetworkManager::totalCount() == 4; }));
    Step();
    EXPECT_EQ(Eval("return ids()"), "101 1002 1002 1002");
    EXPECT_EQ(Eval("return table.concat(Network.values, ' ')"), "1 2 3");
    EXPECT_EQ(Eval("return Network.frames[2] == Network.frame and Network.frames[4] == Network.frame"), "true");
    EXPECT_EQ(Eval("return NetworkManager.framePeak >= 3"), "true");
    EXPECT_EQ(Eval("return NetworkManager.processedCount"), "4");

    // A buffer kept from an earlier call is closed.
    EXPECT_EQ(Eval("return (select(2, pcall(Network.kept.ReadInt, Network.kept)):find('closed') ~= nil)"), "true");

    // Login: the answer and the server's pushes (a notice, two chat lines).
    Run(R"(local b = ByteBuffer.New() b:WriteShort(1001) b:WriteString('hero') b:WriteString('t')
           LuaHelper.GetNetManager():SendMessage(b))");
    ASSERT_TRUE(RunUntil([&] { return Count() == 8; }));
    EXPECT_EQ(Eval("return ids()"), "101 1002 1002 1002 1001 2001 2003 2003");

    Run("LuaHelper.GetNetManager():SendClose()");
    EXPECT_EQ(Eval("return LuaHelper.GetNetManager():IsConnected()"), "false");
    Run("send(1002, 4)");  // not connected: a 102, and not counted as sent
    EXPECT_EQ(Eval("return NetworkManager.sendCount"), "4");
    Step();
    EXPECT_EQ(Eval("return Network.ids[#Network.ids]"), "102");

    net->Unload();
    EXPECT_EQ(Eval("return Network.unloaded"), "true");
}

// The storage of received frames is reused for later ones; a buffer a script kept stays what it
// was after its call, closed, and never shows the bytes of a later frame.
TEST_F(NetworkManagerTest, KeptBufferStaysClosedWhileItsStorageIsReused) {
    Run(R"(Network.kept = {} Network.bytes = {}
           function Network.OnSocket(id, buffer)
               Network.ids[#Network.ids + 1] = id
               if id == 2002 then
                   Network.bytes[#Network.bytes + 1] = buffer:ReadByte()
                   if #Network.kept < 3 then Network.kept[#Network.kept + 1] = buffer end
                   -- inside a later call, while another frame's buffer is open
                   if #Network.bytes == 300 then Network.lateRead = pcall(Network.kept[1].ReadByte, Network.kept[1]) end
               end
           end
           function stream(count, size)
               local b = ByteBuffer.New() b:WriteShort(1004) b:WriteInt(count) b:WriteShort(size)
               LuaHelper.GetNetManager():SendMessage(b)
           end)");
    net->SendConnect();
    ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
    Run("stream(400, 4096)");  // a receive or two per frame: far more than the storage kept for reuse
    ASSERT_TRUE(RunUntil([&] { return Count() == 401; }));
    Run("collectgarbage()");
    EXPECT_EQ(Eval(R"(local ok, err = pcall(Network.kept[1].ReadByte, Network.kept[1])
                      return tostring(ok) .. ' ' .. tostring(err:find('closed') ~= nil))"),
              "false true");
    EXPECT_EQ(Eval("return Network.lateRead"), "false");
    EXPECT_EQ(Eval("return tostring(pcall(Network.kept[3].Close, Network.kept[3]))"), "true");
    EXPECT_EQ(Eval("return Network.bytes[1] == Network.bytes[400] and #Network.bytes"), "400");
}

TEST_F(NetworkManagerTest, FailingScriptStopsTheFrameAndKeepsTheRest) {
    Run("Network.failOn = 2");
    Run(R"(local onSocket = Network.OnSocket
           function Network.OnSocket(id, buffer)
               if id == 2 then Network.failed = buffer end
               onSocket(id, buffer)
           end)");
    for (int id = 1; id <= 3; ++id) Run("NetworkManager.AddEvent(" + std::to_string(id) + ", ByteBuffer.New())");
    Step();
    EXPECT_EQ(Eval("return ids()"), "1 2");
    // The failing call's buffer is not closed: the script that kept it can still use it.
    EXPECT_EQ(Eval("Network.failed:WriteByte(5) return Network.failed:ToBytes()[1]"), "5");
    bool logged = false;
    for (auto& line : log.Labelled()) logged |= line.find("handler broke on 2") != std::string::npos;
    EXPECT_TRUE(logged);
    NetworkManager::AddEvent(4, std::make_shared<ByteBuffer>());
    Step();
    EXPECT_EQ(Eval("return ids()"), "1 2 3 4");
    EXPECT_EQ(NetworkManager::processedCount(), 3);
}

// The function is looked up for every event of a batch: a handler that replaces it, or takes it
// away, changes where the rest of the same batch goes. An event without a buffer gets nil.
TEST_F(NetworkManagerTest, EachEventOfABatchLooksTheHandlerUp) {
    Run(R"(Network.seen = {}
           function Network.OnSocket(id, buffer)
               Network.seen[#Network.seen + 1] = 'a' .. id .. type(buffer)
               if id == 2 then
                   function Network.OnSocket(id, buffer)
                       Network.seen[#Network.seen + 1] = 'b' .. id .. type(buffer)
                       Network.OnSocket = nil
                   end
               end
           end)");
    NetworkManager::AddEvent(1, nullptr);
    for (int id = 2; id <= 5; ++id) Run("NetworkManager.AddEvent(" + std::to_string(id) + ", ByteBuffer.New())");
    Step();
    EXPECT_EQ(Eval("return table.concat(Network.seen, ' ')"), "a1nil a2userdata b3userdata");
    EXPECT_EQ(NetworkManager::processedCount(), 5);
    // A look-up that raises fails its event like a failing handler: the rest waits.
    Run(R"(Network.OnSocket = nil
           setmetatable(Network, {__index = function(t, k) error('no ' .. k) end}))");
    NetworkManager::AddEvent(6, nullptr);
    NetworkManager::AddEvent(7, nullptr);
    Step();
    EXPECT_EQ(NetworkManager::processedCount(), 5);
    bool logged = false;
    for (auto& line : log.Labelled()) logged |= line.find("no OnSocket") != std::string::npos;
    EXPECT_TRUE(logged);
    Run("setmetatable(Network, nil) function Network.OnSocket(id) Network.seen[#Network.seen + 1] = 'c' .. id end");
    Step();
    EXPECT_EQ(Eval("return Network.seen[#Network.seen]"), "c7");
    EXPECT_EQ(NetworkManager::processedCount(), 6);
}

// Connection failures reach the scripts as their reserved ids; their buffers have nothing to read.
TEST_F(NetworkManagerTest, ConnectionEventsReachTheScripts) {
    for (const char* mode : {"close", "one"}) {
        SCOPED_TRACE(mode);
        GameServer bad(GameServerOptions{.misbehave = mode});
        std::string error;
        ASSERT_TRUE(bad.Start(error)) << error;
        AppConst::Current().SocketPort = bad.port();
        Run("Network.ids = {} Network.failures = {}");
        Run(R"(function Network.OnSocket(id, buffer)
                   Network.ids[#Network.ids + 1] = id
                   Network.failures[#Network.failures + 1] = pcall(buffer.ReadShort, buffer)
               end)");
        net->SendConnect();
        ASSERT_TRUE(RunUntil([&] { return Count() == 2; }));
        EXPECT_EQ(Eval("return ids()"), std::string("101 ") + (std::string(mode) == "close" ? "103" : "102"));
        EXPECT_EQ(Eval("return Network.failures[1] or Network.failures[2]"), "false");
        EXPECT_EQ(Eval("return LuaHelper.GetNetManager():IsConnected()"), "false");
    }
}

TEST_F(NetworkManagerTest, AHandlerThatDestroysTheManagersHostRunsOnAndTheFramesGoOn) {
    Run(R"(function Network.OnSocket(id)
               OrvelEngine.Object.DestroyImmediate(OrvelEngine.GameObject.Find('GameManager'))
               local t = {} for i = 1, 20000 do t[i] = tostring(i) end collectgarbage()
               Util.Log('handled ' .. id .. ' after the destroy: ' .. #t)
           end)");
    net->OnInit();
    Run("LuaHelper.GetNetManager():SendConnect()");
    ASSERT_TRUE(WaitUntil([&] {
        engine->Step();
        return log.HasLabelled("info: handled 101 after the destroy: 20000");
    }));
    for (int i = 0; i < 3; ++i) engine->Step();
    EXPECT_EQ(AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua), nullptr);
}

TEST_F(NetworkManagerTest, CallMethodReachesTheNetworkModule) {
    EXPECT_EQ(Eval("local r = LuaHelper.GetNetManager():CallMethod('Sum', 2, 3) return r[1] .. r[2]"), "5sum");
    EXPECT_EQ(Eval("return LuaHelper.GetNetManager():CallMethod('Missing') == nil"), "true");
    auto results = net->CallMethod("Sum", {lua::Arg(1), lua::Arg(4)});
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)[0].toNumber(), 5);
    EXPECT_FALSE(net->CallMethod("Missing"));
}

TEST_F(NetworkManagerTest, DestroyClosesTheConnection) {
    net->SendConnect();
    ASSERT_TRUE(RunUntil([&] { return Count() == 1; }));
    orvel::DestroyImmediate(net);
    EXPECT_TRUE(log.HasLabelled("info: ~NetworkManager was destroy"));
    server.Stop();  // the server side goes too; no event follows the close
    Step();
    EXPECT_EQ(Count(), 1);
}

TEST_F(NetworkManagerTest, EachAppHasItsOwnQueue) {
    NetworkManager::AddEvent(7, nullptr);
    NetworkManager::AddEvent(8, nullptr);
    {
        // Another app of the same process, on another thread: a queue of its own.
        std::thread([] {
            orvel::Engine other;
            NetworkManager::AddEvent(9, nullptr);
            EXPECT_EQ(NetworkManager::totalCount(), 1);
        }).join();
    }
    EXPECT_EQ(NetworkManager::totalCount(), 2);
    lua = nullptr;
    net = nullptr;
    engine.reset();
    orvel::Engine fresh;
    EXPECT_EQ(NetworkManager::totalCount(), 0);
}

}  // namespace
