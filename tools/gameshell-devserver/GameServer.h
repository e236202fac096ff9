#pragma once
// The demo game server: TCP, the client's framing (2-byte little-endian length, then a body that
// starts with a 2-byte protocol id), a small demo protocol and ways to misbehave for tests.
// The protocol and the misbehaviours are described in docs/net.md.
//
//   GameServerOptions options;          // 127.0.0.1, a free port
//   GameServer server(options);
//   std::string error;
//   if (!server.Start(error)) ...;
//   connect to server.port() ...
//   server.Stop();                      // also done by the destructor
#include <cstdint>
#include <memory>
#include <string>

struct GameServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port
    // "" behaves; otherwise one of: close, garbage, split, zero, one, stall.
    std::string misbehave;
    // The clip of the voice chat line sent after a login.
    std::string voiceUrl = "http://127.0.0.1/voice/hello.wav";
};

// Protocol ids of the demo protocol.
namespace DemoProtocol {
constexpr uint16_t Error = 1000;   // server -> client: short id, string text
constexpr uint16_t Login = 1001;   // client: string account, string token; answer: int result, long playerId, string name
constexpr uint16_t Echo = 1002;    // the payload comes back unchanged under the same id
constexpr uint16_t Ping = 1003;    // client: long clientMs; answer: long clientMs, long serverMs
constexpr uint16_t Logout = 1005;  // client: nothing; the server closes the connection
constexpr uint16_t Stream = 1004;  // client: int count, short bodySize; answer: count frames of StreamFrame
constexpr uint16_t Notice = 2001;  // server push: string text (sent after every login)
// Server push, twice after every login (a text line, then a voice line): int channel, string
// sender, string senderIcon, int senderLevel, string msg, byte isAudio, string audioUrl, int audioMs.
constexpr uint16_t Chat = 2003;
constexpr uint16_t StreamFrame = 2002;  // body of bodySize bytes: the id, then filler bytes
}  // namespace DemoProtocol

class GameServer {
public:
    explicit GameServer(GameServerOptions options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts serving on its own thread. False with `error` set when it cannot listen.
    bool Start(std::string& error);
    void Stop();
    uint16_t port() const;

    // Changes how connections accepted from now on behave (thread-safe).
    void SetMisbehave(const std::string& misbehave);
    // Connections accepted so far, and frames received from clients (thread-safe).
    uint64_t connectionCount() const;
    uint64_t framesReceived() const;

    static bool IsKnownMisbehave(const std::string& misbehave);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
