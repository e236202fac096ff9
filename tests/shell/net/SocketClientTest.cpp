/*
 * Runs the socket client against a raw peer on the loopback and checks the events it posts, its
 * log lines and the exact bytes on the wire. A frame is a two-byte length, low byte first, then a
 * body that begins with a two-byte id. The fixture registers the client, `Connect` waits for the
 * 101 event, and `Deliver` lets one write be processed before the next, so a test decides where a
 * receive ends. Completions come in on network threads, so most checks first wait for an event or
 * a byte count.
 */
#include "shell/net/SocketClient.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "orvel/Engine.h"

namespace {

using namespace nettest;

// A client connected to a raw peer that writes exact bytes.
class SocketClientTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the client goes first, while the event log behind
    // its sink and the log capture still exist.
    LogCapture log;
    EventLog events;
    SocketClient client{events.Sink()};

    void SetUp() override { client.OnRegister(); }

    // Connects to `peer` and consumes the 101 event.
    void Connect(RawPeer& peer, const std::string& host = "127.0.0.1") {
        // An ASSERT in a helper returns from the helper only, so callers wrap `Connect` and
        // `Deliver` in ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(peer.ok());
        client.ConnectServer(host, peer.port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(events.WaitFor(1));
        ASSERT_EQ(events.at(0).id, Protocal::Connect);
        ASSERT_TRUE(client.isConnected());
    }

    // Writes one chunk and waits until the client has processed it as a receive of its own.
    void Deliver(RawPeer& peer, const Bytes& chunk) {
        // Taken before the write: afterwards the count could already include this chunk, and the
        // wait would ask for bytes that do not come.
        uint64_t before = client.bytesReceived();
        peer.Write(chunk);
        ASSERT_TRUE(WaitUntil([&] { return client.bytesReceived() >= before + chunk.size(); }));
    }
};

// A row of the framing table. 04 00 E9 03 2A 00 is length 4, id 0x03E9 = 1001 and the payload 2A
// 00, since the length counts the id but not itself.
struct FramingCase {
    const char* name;
    std::vector<Bytes> chunks;  // each one arrives as its own receive
    std::vector<std::pair<int, Bytes>> expected;  // (id, payload left behind the id)
    size_t pendingAfter;  // bytes still held back
};

// One client goes through all rows, so the rows also show that `Close` drops held-back bytes: the
// row before the last ends with 2 pending, and the last would count 4 if they survived. A zero
// length at the very end of a receive waits for more bytes; BodyTooShortForAnIdDropsTheConnection
// shows it refused once bytes follow.
TEST_F(SocketClientTest, CutsFramesAcrossAndWithinReceives) {
    const FramingCase cases[] = {
        {"six-byte example", {{0x04, 0x00, 0xE9, 0x03, 0x2A, 0x00}}, {{1001, {0x2A, 0x00}}}, 0},
        {"two frames in one receive", {{0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00, 0x07}}, {{1, {}}, {2, {0x07}}}, 0},
        {"split inside the length", {{0x04}, {0x00, 0xE9, 0x03, 0x2A, 0x00}}, {{1001, {0x2A, 0x00}}}, 0},
        {"split after the length", {{0x04, 0x00}, {0xE9, 0x03, 0x2A}, {0x00}}, {{1001, {0x2A, 0x00}}}, 0},
        {"frame and a half", {{0x02, 0x00, 0x05, 0x00, 0x03}, {0x00, 0x06, 0x00, 0x01}}, {{5, {}}, {6, {0x01}}}, 0},
        {"held-back frame, then frames behind it",
         {{0x03, 0x00, 0x05}, {0x00, 0x01, 0x02, 0x00, 0x06, 0x00, 0x03, 0x00, 0x07}, {0x00, 0x02}},
         {{5, {0x01}}, {6, {}}, {7, {0x02}}}, 0},
        {"trailing zero length waits", {{0x02, 0x00, 0x09, 0x00, 0x00, 0x00}}, {{9, {}}}, 2},
        {"two-byte length alone waits", {{0x05, 0x00}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        // `Connect` expects its 101 at index 0, so the events of the row before have to go.
        events.Clear();
        ASSERT_NO_FATAL_FAILURE(Connect(peer));
        for (const auto& chunk : c.chunks) ASSERT_NO_FATAL_FAILURE(Deliver(peer, chunk));
        auto got = events.events();
        // One more than the table lists, for the 101 at index 0. Nothing waits here: the check
        // relies on a receive's frames being posted by the time `Deliver` sees its bytes counted.
        ASSERT_EQ(got.size(), c.expected.size() + 1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(got[i + 1].id, c.expected[i].first);
            EXPECT_EQ(Rest(*got[i + 1].buffer), c.expected[i].second);
        }
        EXPECT_EQ(client.pendingBytes(), c.pendingAfter);
        EXPECT_TRUE(client.isConnected());
        client.Close();
    }
}

TEST_F(SocketClientTest, ReceivedBufferIsPositionedBehindTheId) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    ASSERT_NO_FATAL_FAILURE(Deliver(peer, {0x04, 0x00, 0xE9, 0x03, 0x2A, 0x00}));
    auto buffer = events.at(1).buffer;
    // 2A 00 read low byte first is 42. The buffer ends with its frame, so the next read throws
    // instead of running into other bytes of the receive.
    EXPECT_EQ(buffer->ReadShort(), 42);
    EXPECT_THROW(buffer->ReadByte(), ByteBufferError);
}

// Frames share their receive's storage, which is reused once nobody holds a frame of it: a
// buffer somebody keeps keeps its bytes, however many receives reuse the storage of others.
TEST_F(SocketClientTest, KeptBufferStaysValidWhileOtherStorageIsReused) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // Length 4, id 1001, then n and n + 1, so bytes of another receive showing up in a buffer
    // would be noticed.
    auto frame = [](uint8_t n) { return Bytes{0x04, 0x00, 0xE9, 0x03, n, uint8_t(n + 1)}; };
    ASSERT_NO_FATAL_FAILURE(Deliver(peer, frame(1)));
    // A reference of its own: `events.Clear()` below drops the one in the event log, and this one
    // alone then holds on to the first frame.
    std::shared_ptr<ByteBuffer> kept = events.at(1).buffer;
    for (uint8_t n = 10; n < 110; ++n) {  // far more receives than the storage kept for reuse
        events.Clear();  // let go of the others
        ASSERT_NO_FATAL_FAILURE(Deliver(peer, frame(n)));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(Rest(*events.at(0).buffer), (Bytes{n, uint8_t(n + 1)}));
    }
    EXPECT_EQ(Rest(*kept), (Bytes{1, 2}));
    EXPECT_FALSE(kept->isClosed());
}

TEST_F(SocketClientTest, FrameLargerThanTheReceiveAreaIsAssembled) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // The longest body the length field can express, 0xFFFF = 65535 bytes, with the id 0x1234 sent
    // low byte first.
    Bytes frame = {0xFF, 0xFF, 0x34, 0x12};
    // Starts at 2 because the id already fills two bytes of the body. That leaves 65533 payload
    // bytes, the last being the low byte of 0xFFFE.
    for (size_t i = 2; i < 0xFFFF; ++i) frame.push_back(uint8_t(i));
    frame.insert(frame.end(), {0x02, 0x00, 0x07, 0x00});  // and a small one behind it
    // A single write that may arrive in any number of receives, so the test waits for events
    // rather than using `Deliver`.
    peer.Write(frame);
    ASSERT_TRUE(events.WaitFor(3));
    EXPECT_EQ(events.at(1).id, 0x1234);
    EXPECT_EQ(events.at(1).buffer->remaining(), 0xFFFFu - 2);
    EXPECT_EQ(Rest(*events.at(1).buffer).back(), uint8_t(0xFFFE));
    EXPECT_EQ(events.at(2).id, 7);
}

// A body of 0 or 1 bytes has no complete id: the connection is dropped with 102.
TEST_F(SocketClientTest, BodyTooShortForAnIdDropsTheConnection) {
    // Each stream has a good frame with id 1, then the short body, then a good frame with id 3
    // that must not come out.
    const std::pair<const char*, Bytes> cases[] = {
        {"zero", {0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00}},
        {"one", {0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x2A, 0x02, 0x00, 0x03, 0x00}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        RawPeer peer;
        events.Clear();
        ASSERT_NO_FATAL_FAILURE(Connect(peer));
        peer.Write(bytes);
        ASSERT_TRUE(events.WaitFor(3));
        EXPECT_EQ(events.ids(), (std::vector<int>{101, 1, 102}));  // the frame behind is dropped
        // The buffer of a connection event holds its own id as a short, low byte first: 102, 0.
        EXPECT_EQ(events.at(2).buffer->ToBytes(), (Bytes{102, 0}));
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(client.pendingBytes(), 0u);
        bool found = false;
        // The middle of the line is the text of the exception `ReadShort` threw; only its start
        // and end are fixed here.
        for (auto& line : log.Labelled())
            found |= line.starts_with("error: Connection was closed by the server:>ByteBuffer.ReadShort") &&
                     line.ends_with(" Distype:>Exception");
        EXPECT_TRUE(found);
    }
}

TEST_F(SocketClientTest, SendsLengthPrefixedFramesInOrder) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // `WriteMessage` takes a finished body and adds just the length, so 1, 2, 3 goes out as 03 00
    // 01 02 03.
    client.WriteMessage(Bytes{1, 2, 3});
    EXPECT_EQ(peer.Read(5), (Bytes{0x03, 0x00, 0x01, 0x02, 0x03}));

    // Many sends from the main thread arrive whole and in order.
    for (int i = 0; i < 300; ++i) {
        ByteBuffer b;
        b.WriteShort(uint16_t(i));
        b.WriteString(std::string(size_t(i % 50), 'x'));
        client.SendMessage(b);
        // Sending uses the buffer up: it is closed when `SendMessage` returns.
        EXPECT_TRUE(b.isClosed());
    }
    for (int i = 0; i < 300; ++i) {
        Bytes head = peer.Read(4);
        ASSERT_EQ(head.size(), 4u);
        // The shift binds tighter than the or, giving low | (high << 8). The body is the id (2),
        // the string's length field (2) and the text: for i = 57 that is 2 + 2 + 7 = 11.
        size_t length = size_t(head[0] | head[1] << 8);
        EXPECT_EQ(head[2] | head[3] << 8, i);
        EXPECT_EQ(length, 2u + 2u + size_t(i % 50));
        // The id was read with the head, so two bytes of the body are already consumed. Reading
        // the wrong amount would put every later frame out of step.
        peer.Read(length - 2);
    }
}

TEST_F(SocketClientTest, RefusesBodiesTheLengthFieldCannotCarry) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // One byte more than 65535, the largest value of a two-byte length.
    EXPECT_THROW(client.WriteMessage(Bytes(65536, 0xAA)), SocketSendError);
    ByteBuffer tooLong;
    // `WriteBuffer` puts a four-byte length before the data, which brings this body to 65536 as
    // well.
    tooLong.WriteBuffer(std::string(65532, 'a'));  // 4 + 65532 bytes
    EXPECT_THROW(client.SendMessage(tooLong), SocketSendError);
    // A refused body is the caller's error, not the connection's: it throws, posts no 102 and
    // leaves the 101 as the only event.
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(events.size(), 1u);

    // Nothing of the refused sends reached the wire; the largest body still goes.
    client.WriteMessage(Bytes{9});
    client.WriteMessage(Bytes(65535, 0x5A));
    EXPECT_EQ(peer.Read(3), (Bytes{0x01, 0x00, 0x09}));
    Bytes big = peer.Read(2 + 65535);
    ASSERT_EQ(big.size(), 2u + 65535u);
    EXPECT_EQ(big[0], 0xFF);
    EXPECT_EQ(big[1], 0xFF);
    EXPECT_EQ(big.back(), 0x5A);
}

TEST_F(SocketClientTest, AServerThatNeverReadsFailsTheConnectionOnceTheSendQueueIsFull) {
    RawPeer peer;  // accepts, never reads
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // At 60000 bytes a send, the limit of 8388608 takes 140 sends, besides what the kernel
    // buffers. The bound of 2000 sends, 120 million bytes, ends the loop even if the connection
    // never fails.
    const Bytes body(60000, 0x42);
    int sent = 0;
    // The kernel's buffers take some megabytes, the queue the limit; then the send fails.
    while (client.isConnected() && sent < 2000) {
        client.WriteMessage(body);
        ++sent;
    }
    EXPECT_FALSE(client.isConnected());
    // `sent` includes the send that failed, so the total has to lie above the queue's limit.
    EXPECT_GT(size_t(sent) * body.size(), SocketClient::kMaxUnsentBytes);
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(events.ids(), (std::vector<int>{101, 102}));
    std::string text;
    for (auto& l : log.Labelled()) text += l + "\n";
    // The number of waiting bytes depends on the kernel's buffers, so the line is matched in two
    // parts around it.
    EXPECT_NE(text.find("error: OnWrite--->>>the send queue is full: "), std::string::npos) << text;
    EXPECT_NE(text.find(" bytes wait for a server that does not read them (at most 8388608) Distype:>Exception\n"),
              std::string::npos)
        << text;
}

TEST_F(SocketClientTest, SendWithoutConnectionPosts102) {
    client.WriteMessage(Bytes{1, 2, 3});
    // Read without waiting: the send fails inside the call, and the event is there when it
    // returns.
    ASSERT_EQ(events.ids(), std::vector<int>{102});
    EXPECT_EQ(events.at(0).buffer->ToBytes(), (Bytes{102, 0}));
    // The whole log is compared, so a failed send writes exactly two lines: its own, and the one
    // for the dropped connection.
    EXPECT_EQ(log.Labelled(), (std::vector<std::string>{
                               "error: socketclient : client----->>null",
                               "error: Connection was closed by the server:>socketclient : client----->>null Distype:>Exception"}));

    // While the connect is still under way the socket exists but is not connected.
    RawPeer peer;
    client.ConnectServer("127.0.0.1", peer.port());
    client.WriteMessage(Bytes{1});
    ASSERT_EQ(events.ids(), (std::vector<int>{102, 102}));
    EXPECT_TRUE(log.HasLabelled("error: socketclient : client.connected----->>false"));
    EXPECT_TRUE(log.HasLabelled("error: Connection was closed by the server:>socketclient : client.connected----->>false Distype:>Exception"));
    EXPECT_FALSE(client.isConnected());
}

TEST_F(SocketClientTest, ConnectFailureAndServerCloseReport103) {
    // The peer is opened just to get a port number; it is gone at the end of the block, so
    // connecting to that port is refused.
    int closedPort;
    {
        RawPeer gone;
        closedPort = gone.port();
    }
    client.ConnectServer("127.0.0.1", closedPort);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.at(0).id, Protocal::Disconnect);
    EXPECT_EQ(events.at(0).buffer->ToBytes(), (Bytes{103, 0}));
    EXPECT_TRUE(log.HasLabelled("error: Connection was closed by the server:>connect fail Distype:>Disconnect"));

    RawPeer peer;
    client.ConnectServer("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(events.WaitFor(2));
    // An orderly close reaches the client as a receive of zero bytes, hence "bytesRead < 1" and
    // 103. A reset is an error and gives 102, see ConnectionResetReports102.
    peer.Close();
    ASSERT_TRUE(events.WaitFor(3));
    EXPECT_EQ(events.ids(), (std::vector<int>{103, 101, 103}));
    EXPECT_TRUE(log.HasLabelled("error: Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect"));
    EXPECT_FALSE(client.isConnected());
}

// Needs an engine that exists before the client, so it does without the fixture. The client is
// declared after the engine and so is destroyed before it.
TEST(SocketClientWork, AConnectAndAnOpenConnectionCountAsOutsideWork) {
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    orvel::Engine engine(o);
    auto& work = *engine.outsideWork();
    LogCapture log;
    EventLog events;
    SocketClient client{events.Sink()};
    client.OnRegister();
    RawPeer peer;
    client.ConnectServer("127.0.0.1", peer.port());
    EXPECT_EQ(work.inFlight(), 1) << "connecting";
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(events.WaitFor(1));
    // Still 1, not 2: the connection carries on the count its connect began.
    EXPECT_EQ(work.inFlight(), 1) << "connected: the server may speak any time";
    peer.Close();
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(work.inFlight(), 0) << "closed by the server";
    RawPeer again;
    client.ConnectServer("127.0.0.1", again.port());
    // Closing while the connect is under way gives the count back at once, with no event to wait
    // for.
    client.Close();
    EXPECT_EQ(work.inFlight(), 0) << "closed by the app";
}

TEST_F(SocketClientTest, ConnectionResetReports102) {
    RawPeer peer;
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // The rest of the log line is the system's error text, so the check below matches only its
    // fixed start and end.
    peer.Close(/*reset=*/true);
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(events.at(1).id, Protocal::Exception);
    bool found = false;
    for (auto& line : log.Labelled())
        found |= line.starts_with("error: Connection was closed by the server:>") && line.ends_with(" Distype:>Exception");
    EXPECT_TRUE(found);
}

TEST_F(SocketClientTest, HostThatDoesNotResolveIsOnlyLogged) {
    // The .invalid domain is reserved and does not resolve. The lookup can be slow to give up,
    // hence the longer wait.
    client.ConnectServer("no-such-host.invalid", 4000);
    ASSERT_TRUE(WaitUntil([&] { return !log.Labelled().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(log.Labelled().size(), 1u);
    // Neither 102 nor 103 is posted for a failed lookup, unlike a refused connect, which gives
    // 103.
    EXPECT_EQ(events.size(), 0u);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(SocketClientTest, IPv6FirstAddressGetsAnIPv6Socket) {
    RawPeer peer("::1");
    if (!peer.ok()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    ASSERT_NO_FATAL_FAILURE(Connect(peer, "::1"));
    ASSERT_NO_FATAL_FAILURE(Deliver(peer, {0x04, 0x00, 0xE9, 0x03, 0x2A, 0x00}));
    EXPECT_EQ(events.at(1).id, 1001);
    client.WriteMessage(Bytes{1, 2, 3});
    EXPECT_EQ(peer.Read(5), (Bytes{0x03, 0x00, 0x01, 0x02, 0x03}));
}

// After Close (or a new connect) nothing that belongs to the old socket is posted.
TEST_F(SocketClientTest, CompletionsOfAnOldSocketAreIgnored) {
    RawPeer first;
    ASSERT_NO_FATAL_FAILURE(Connect(first));
    // Announces five bytes and brings one, so three bytes stay pending until `Close` clears them.
    ASSERT_NO_FATAL_FAILURE(Deliver(first, {0x05, 0x00, 0x01}));  // a partial frame held back
    client.Close();
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.pendingBytes(), 0u);
    // Together with the held-back bytes this would be a frame with id 1, followed by one with id
    // 8.
    first.Write({0x00, 0x02, 0x03, 0x04, 0x02, 0x00, 0x08, 0x00});  // would complete it, and more
    first.Close();

    RawPeer second;
    client.ConnectServer("127.0.0.1", second.port());
    ASSERT_TRUE(second.Accept());
    ASSERT_TRUE(events.WaitFor(2));
    second.Write({0x02, 0x00, 0x09, 0x00});
    ASSERT_TRUE(events.WaitFor(3));
    // A new connect while connected also replaces the old one silently.
    RawPeer third;
    // From here the second socket is the old one: its frame with id 10 and its close must both go
    // unheard.
    client.ConnectServer("127.0.0.1", third.port());
    second.Write({0x02, 0x00, 0x0A, 0x00});
    second.Close();
    ASSERT_TRUE(third.Accept());
    ASSERT_TRUE(events.WaitFor(4));
    third.Write({0x02, 0x00, 0x0B, 0x00});
    ASSERT_TRUE(events.WaitFor(5));
    // The three 101s belong to the three connects. Ids 1, 8 and 10 are absent, and so is a 103 for
    // either old socket.
    EXPECT_EQ(events.ids(), (std::vector<int>{101, 101, 9, 101, 11}));
}

}  // namespace
