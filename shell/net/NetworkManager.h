#pragma once
// The manager through which the scripts use the server connection: connect, close, send, a
// connected test, and the hand-off of every network event to the scripts, once per frame and in
// posting order, on the main thread.
//
// The event queue and its counters are class-wide (one per app): the socket client's network
// thread posts into it, the manager's per-frame update drains it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "orvel/Component.h"
#include "shell/net/NetEventQueue.h"

class SocketClient;

class NetworkManager : public orvel::Component {
public:
    NetworkManager();
    ~NetworkManager() override;

    void OnCreate() override;   // creates the socket client and its receive stream
    void OnUpdate() override;   // hands the queued events on
    void OnDestroy() override;  // closes the connection

    // "Network.Start" / "Network.Unload", without arguments.
    void OnInit();
    void Unload();

    // Posts an event; callable from any thread that holds the queue (see Events()).
    static void AddEvent(int _event, std::shared_ptr<ByteBuffer> data);

    // Connects to the configured game server address and port.
    void SendConnect();
    void SendClose();
    bool IsConnected();
    // Sends the buffer's bytes and closes it; counted when the socket reports itself connected.
    void SendMessage(ByteBuffer& buffer);

    static int64_t totalCount();
    static int64_t fiveSceoundPeak();
    static int64_t processedCount();
    static int64_t sendCount();
    static int64_t framePeak();

    // This app's event queue. Threads other than the main one keep the pointer they were given
    // (the socket client does) instead of looking it up.
    static std::shared_ptr<NetEventQueue> Events();

    // What the manager calls outward: how an event reaches the scripts, how a script function is
    // called by name, and where the game server is. The app's start-up sets them.
    struct Hooks {
        std::function<void(const NetEvent&)> dispatch;
        std::function<void(const std::string& name)> callScript;
        std::function<std::pair<std::string, int>()> serverAddress;
    };
    static void SetHooks(Hooks hooks);

    SocketClient& socket();

private:
    std::unique_ptr<SocketClient> socket_;
};
