// The network manager on a running engine against the demo game server.
#include "shell/net/NetworkManager.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "shell/boot/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/NotiConst.h"
#include "shell/net/SocketClient.h"
#include "shell/net/SocketCommand.h"
#include "tools/gameshell-devserver/GameServer.h"

namespace {

using namespace nettest;

class NetworkManagerTest : public ::testing::Test {
protected:
    LogCapture log;
    GameServer server;
    std::unique_ptr<orvel::Engine> engine;
    NetworkManager* net = nullptr;
    std::vector<Event> handled;       // events as the scripts got them
    std::vector<uint64_t> handledAt;  // the frame of each

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(options);
        AppFacade::Instance().RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
        NetworkManager::ScriptHooks hooks;
        hooks.call = [this](const std::string& name) { calls.push_back(name); };
        hooks.callWithEvent = [this](const std::string& name, int id, const std::shared_ptr<ByteBuffer>& buffer) {
            EXPECT_EQ(name, "Network.OnSocket");
            handled.push_back({id, buffer});
            handledAt.push_back(frame);
        };
        NetworkManager::SetScriptHooks(hooks);
        AppConst::Current().SocketAddress = "127.0.0.1";
        AppConst::Current().SocketPort = server.port();
        net = orvel::GameObject::Create("GameManager")->AddComponent<NetworkManager>();
    }

    // Runs frames (the test thread may sleep between them; the frames themselves never wait).
    bool RunUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            ++frame;
            engine->Step();
            return done();
        });
    }

    void Send(uint16_t id, const std::function<void(ByteBuffer&)>& fill = {}) {
        ByteBuffer b;
        b.WriteShort(id);
        if (fill) fill(b);
        net->SendMessage(b);
    }

    uint64_t frame = 0;
    std::vector<std::string> calls;
};

TEST_F(NetworkManagerTest, DeliversEventsOnTheMainThreadInOrder) {
    net->OnInit();
    EXPECT_EQ(calls, std::vector<std::string>{"Network.Start"});
    net->SendConnect();
    ASSERT_TRUE(RunUntil([&] { return !handled.empty(); }));
    EXPECT_EQ(handled[0].id, Protocal::Connect);
    EXPECT_TRUE(net->IsConnected());

    // Three answers arrive between two frames and are handed on in the next one, in order.
    Send(DemoProtocol::Echo, [](ByteBuffer& b) { b.WriteInt(1); });
    Send(DemoProtocol::Echo, [](ByteBuffer& b) { b.WriteInt(2); });
    Send(DemoProtocol::Echo, [](ByteBuffer& b) { b.WriteInt(3); });
    EXPECT_EQ(NetworkManager::sendCount(), 3);
    ASSERT_TRUE(WaitUntil([&] { return NetworkManager::totalCount() == 4; }));
    ++frame;
    engine->Step();
    ASSERT_EQ(handled.size(), 4u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(handled[size_t(i)].id, DemoProtocol::Echo);
        EXPECT_EQ(handledAt[size_t(i)], frame);
    }
    EXPECT_GE(NetworkManager::framePeak(), 3);
    EXPECT_EQ(NetworkManager::processedCount(), 4);

    // A buffer kept from an earlier call is closed.
    EXPECT_TRUE(handled[1].buffer->isClosed());
    EXPECT_THROW(handled[1].buffer->ReadInt(), ByteBufferError);

    net->SendClose();
    EXPECT_FALSE(net->IsConnected());
    Send(DemoProtocol::Echo);  // not connected: a 102, and not counted as sent
    EXPECT_EQ(NetworkManager::sendCount(), 3);
    ++frame;
    engine->Step();
    EXPECT_EQ(handled.back().id, Protocal::Exception);

    net->Unload();
    EXPECT_EQ(calls.back(), "Network.Unload");
}

TEST_F(NetworkManagerTest, FailingHandlerStopsTheFrameAndKeepsTheRest) {
    for (int id = 1; id <= 3; ++id) NetworkManager::AddEvent(id, std::make_shared<ByteBuffer>());
    NetworkManager::ScriptHooks hooks;
    hooks.callWithEvent = [this](const std::string&, int id, const std::shared_ptr<ByteBuffer>& buffer) {
        handled.push_back({id, buffer});
        if (id == 2) throw std::runtime_error("attempt to index a nil value");
    };
    NetworkManager::SetScriptHooks(hooks);
    engine->Step();
    EXPECT_EQ(handled.size(), 2u);
    bool logged = false;
    for (auto& line : log.lines()) logged |= line.find("attempt to index a nil value") != std::string::npos;
    EXPECT_TRUE(logged);
    NetworkManager::AddEvent(4, std::make_shared<ByteBuffer>());
    engine->Step();
    ASSERT_EQ(handled.size(), 4u);
    EXPECT_EQ(handled[2].id, 3);
    EXPECT_EQ(handled[3].id, 4);
}

TEST_F(NetworkManagerTest, DestroyClosesTheConnection) {
    net->SendConnect();
    ASSERT_TRUE(RunUntil([&] { return !handled.empty(); }));
    orvel::DestroyImmediate(net);
    EXPECT_TRUE(log.Has("info: ~NetworkManager was destroy"));
    // The server sees the connection go; no event follows.
    server.Stop();
    engine->Step();
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(NetworkManagerTest, EachAppHasItsOwnQueue) {
    NetworkManager::AddEvent(7, nullptr);
    EXPECT_EQ(NetworkManager::totalCount(), 1);
    net = nullptr;
    engine.reset();
    orvel::Engine fresh;
    EXPECT_EQ(NetworkManager::totalCount(), 0);
}

}  // namespace
