#pragma once
// The manager through which the scripts use the server connection: connect, close, send, a
// connected test, and the hand-off of every network event to the scripts, once per frame and in
// posting order, on the main thread.
//
// The event queue and its counters are class-wide (one per app): the socket client's network
// thread posts into it, the manager's per-frame update drains it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lua/Value.h"

#include "shell/core/Manager.h"
#include "shell/net/NetEventQueue.h"

class SocketClient;

class NetworkManager : public Manager {
public:
    NetworkManager();
    ~NetworkManager() override;

    void OnCreate() override;   // creates the socket client and its receive stream
    void OnUpdate() override;   // hands the queued events on
    void OnDestroy() override;  // closes the connection

    // "Network.Start" / "Network.Unload", without arguments.
    void OnInit();
    void Unload();
    // The results of "Network." + func; none without a script host or such a function.
    // (Scripts call it with any values; see NetworkManager_lua.cpp.)
    std::optional<lua::Values> CallMethod(std::string_view func, std::span<const lua::Arg> args);
    std::optional<lua::Values> CallMethod(std::string_view func, std::initializer_list<lua::Arg> args = {}) {
        return CallMethod(func, std::span<const lua::Arg>(args.begin(), args.size()));
    }

    // Posts an event to the calling thread's app's queue (the scripts'; the socket's threads post
    // to the queue they were given).
    static void AddEvent(int _event, std::shared_ptr<ByteBuffer> data);

    // Connects to AppConst's SocketAddress and SocketPort, which the scripts set first.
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

    // This app's event queue (main thread; the socket client keeps the pointer it was given).
    static std::shared_ptr<NetEventQueue> Events();

    // "Network.OnSocket" with the event's id and buffer (SocketCommand calls it).
    static void CallOnSocket(const NetEvent& event);
    // "Network.OnSocket" for every event waiting in the queue, in order, the script host looked
    // up once (SocketCommand calls it with the frame's batch). A script error stops the batch
    // and passes on; the events behind it go first the next time.
    static void CallOnSocket(NetEventQueue& queue);

    SocketClient& socket();

private:
    std::unique_ptr<SocketClient> socket_;
};
