// The demo game server, spoken to through the shell's own socket client.
#include "tools/gameshell-devserver/GameServer.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "shell/net/SocketClient.h"

namespace {

using namespace nettest;

// Holds one server and one client and records what the client posts. The sink keeps a pointer to
// events, so events must be declared before client: members are destroyed in reverse, and the
// client goes first.
class GameServerTest : public ::testing::Test {
protected:
    LogCapture log;
    EventLog events;
    std::unique_ptr<GameServer> server;
    SocketClient client{events.Sink()};

    // Closes the old connection before replacing the server, then waits for the first recorded
    // event. The wait counts whatever is in the log, so a caller starting a second server must
    // clear it first. A failed ASSERT only leaves this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void StartServer(const std::string& misbehave = "") {
        client.Close();
        GameServerOptions options;
        options.misbehave = misbehave;
        server = std::make_unique<GameServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        client.OnRegister();
        client.ConnectServer("127.0.0.1", server->port());
        ASSERT_TRUE(events.WaitFor(1));
    }

    // A message starts with its id as a short; fill then appends the fields in the order the
    // server reads them.
    void Send(uint16_t id, const std::function<void(ByteBuffer&)>& fill = {}) {
        ByteBuffer b;
        b.WriteShort(id);
        if (fill) fill(b);
        client.SendMessage(b);
    }

    void Login() {
        Send(DemoProtocol::Login, [](ByteBuffer& b) {
            b.WriteString("hero");
            b.WriteString("token");
        });
    }
};

TEST_F(GameServerTest, AnswersTheDemoProtocol) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_EQ(events.at(0).id, Protocal::Connect);

    Login();
    // Five events are the connect, the login answer, the notice and two chat lines. Copies of an
    // event share its buffer, so each read below moves on from the last and the fields must be
    // read in order.
    ASSERT_TRUE(events.WaitFor(5));
    auto answer = events.at(1);
    EXPECT_EQ(answer.id, DemoProtocol::Login);
    EXPECT_EQ(answer.buffer->ReadInt(), 0);
    EXPECT_EQ(answer.buffer->ReadLong(), 10000);
    EXPECT_EQ(answer.buffer->ReadString(), "hero");
    EXPECT_EQ(events.at(2).id, DemoProtocol::Notice);  // the push after the login
    EXPECT_EQ(events.at(2).buffer->ReadString(), "Welcome to the demo server, hero");
    // Then two chat lines: a text line and a voice line.
    auto text = events.at(3), voice = events.at(4);
    EXPECT_EQ(text.id, DemoProtocol::Chat);
    EXPECT_EQ(text.buffer->ReadInt(), 1);
    EXPECT_EQ(text.buffer->ReadString(), "Mira");
    EXPECT_EQ(text.buffer->ReadString(), "");
    EXPECT_EQ(text.buffer->ReadInt(), 27);
    EXPECT_EQ(text.buffer->ReadString(), "Hello hero, welcome to the world channel [:88]");
    EXPECT_EQ(text.buffer->ReadByte(), 0);
    EXPECT_EQ(voice.id, DemoProtocol::Chat);
    EXPECT_EQ(voice.buffer->ReadInt(), 1);
    EXPECT_EQ(voice.buffer->ReadString(), "Tomo");
    EXPECT_EQ(voice.buffer->ReadString(), "");
    EXPECT_EQ(voice.buffer->ReadInt(), 31);
    EXPECT_EQ(voice.buffer->ReadString(), "");  // no words, only the clip
    EXPECT_EQ(voice.buffer->ReadByte(), 1);
    EXPECT_EQ(voice.buffer->ReadString(), "http://127.0.0.1/voice/hello.wav");
    EXPECT_EQ(voice.buffer->ReadInt(), 3500);

    Bytes payload(20000);  // longer than one receive area
    // The values repeat only every 256 bytes, so a piece lost or joined at the wrong place would
    // usually show in the comparison.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
    Send(DemoProtocol::Echo, [&](ByteBuffer& b) { b.WriteBytes(payload); });
    Send(DemoProtocol::Ping, [](ByteBuffer& b) { b.WriteLong(123456789012LL); });
    // The server does not know this id and answers with an Error that carries it back.
    Send(4242);
    ASSERT_TRUE(events.WaitFor(8));
    EXPECT_EQ(events.at(5).id, DemoProtocol::Echo);
    EXPECT_EQ(events.at(5).buffer->ReadBytes(), payload);
    EXPECT_EQ(events.at(6).id, DemoProtocol::Ping);
    EXPECT_EQ(events.at(6).buffer->ReadLong(), 123456789012LL);
    EXPECT_GT(events.at(6).buffer->ReadLong(), 0);
    EXPECT_EQ(events.at(7).id, DemoProtocol::Error);
    EXPECT_EQ(events.at(7).buffer->ReadShort(), 4242);

    // Asks for 5000 frames of 100 bytes. The id takes two of those and is already consumed when
    // the event arrives, leaving 98.
    Send(DemoProtocol::Stream, [](ByteBuffer& b) {
        b.WriteInt(5000);
        b.WriteShort(100);
    });
    ASSERT_TRUE(events.WaitFor(8 + 5000));
    for (size_t i = 8; i < 8 + 5000; ++i) {
        ASSERT_EQ(events.at(i).id, DemoProtocol::StreamFrame);
        ASSERT_EQ(events.at(i).buffer->remaining(), 98u);
    }
    // The five are Login, Echo, Ping, the unknown id and Stream.
    EXPECT_EQ(server->framesReceived(), 5u);
    EXPECT_EQ(server->connectionCount(), 1u);
}

// Close on the main thread while the network thread is framing a fast stream: once Close
// returns, nothing more of that connection is posted and nothing it held back is kept.
TEST_F(GameServerTest, CloseWhileFramingStopsEverythingAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (int round = 0; round < 20; ++round) {
        events.Clear();
        if (round > 0) {
            client.ConnectServer("127.0.0.1", server->port());
            ASSERT_TRUE(events.WaitFor(1));
        }
        // Round 0 has just cleared its connect event, so this is 0 there and normally 1 in later
        // rounds, which reconnect to the same server.
        size_t connected = events.size();
        Send(DemoProtocol::Stream, [](ByteBuffer& b) {
            b.WriteInt(1000000);
            b.WriteShort(61);
        });
        // The wait grows by 50 frames a round, from 1 in round 0 to about 952 in round 19, so
        // Close lands at different points of the stream.
        ASSERT_TRUE(events.WaitFor(connected + 1 + size_t(round) * 50));
        client.Close();
        size_t atClose = events.size();
        EXPECT_EQ(client.pendingBytes(), 0u);
        // Gives a late post from the network thread time to appear before the count is compared
        // again.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(events.size(), atClose);
        for (size_t i = connected; i < atClose; ++i) ASSERT_EQ(events.at(i).id, DemoProtocol::StreamFrame);
    }
}

struct MisbehaveCase {
    const char* mode;
    std::vector<int> ids;  // events up to the first one that ends the connection
};

TEST_F(GameServerTest, MisbehavesOnRequest) {
    const MisbehaveCase cases[] = {
        {"close", {101, 103}},
        {"zero", {101, 102}},
        {"one", {101, 102}},
        {"split", {101, DemoProtocol::Login, DemoProtocol::Notice}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        events.Clear();
        ASSERT_NO_FATAL_FAILURE(StartServer(c.mode));
        // In a mode that hangs up at once the connection may already be gone, so Login is sent
        // only while it stands. The whole id list is compared afterwards, so a surplus event
        // recorded by then fails too.
        if (client.isConnected()) Login();
        ASSERT_TRUE(events.WaitFor(c.ids.size()));
        EXPECT_EQ(events.ids(), c.ids);
        client.Close();
    }

    // A stalled server accepts and reads but never answers; garbage is whatever the bytes say.
    events.Clear();
    ASSERT_NO_FATAL_FAILURE(StartServer("stall"));
    Login();
    ASSERT_TRUE(WaitUntil([&] { return server->connectionCount() == 1; }));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(events.ids(), std::vector<int>{101});

    events.Clear();
    uint64_t before = client.bytesReceived();
    ASSERT_NO_FATAL_FAILURE(StartServer("garbage"));
    // Random-looking bytes may form a frame, end the connection or just wait for more, so either
    // enough bytes or a further event will do. The count is taken before the start because data
    // can arrive while StartServer is still waiting.
    ASSERT_TRUE(WaitUntil([&] { return client.bytesReceived() >= before + 48 || events.size() > 1; }));
    EXPECT_EQ(events.at(0).id, 101);

    std::string error;
    EXPECT_FALSE(GameServer(GameServerOptions{.misbehave = "explode"}).Start(error));
    EXPECT_NE(error.find("close, garbage, split, zero, one or stall"), std::string::npos);
}

}  // namespace
