#include "shell/net/NetworkManager.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"
#include "shell/net/OnSocketCall.h"
#include "shell/net/SocketClient.h"
#include "lua/State.h"
#include "shell/script/LuaManager.h"
#include "shell/script/ScriptUtil.h"

namespace {

// The class-wide state of one app. The socket's threads hold the queue itself (a shared
// pointer), so they never need to look the app up.
struct NetworkStatics {
    std::shared_ptr<NetEventQueue> queue = std::make_shared<NetEventQueue>();
};

NetworkStatics& Statics() { return orvel::Engine::Current().Statics<NetworkStatics>(); }

}  // namespace

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() = default;

std::shared_ptr<NetEventQueue> NetworkManager::Events() { return Statics().queue; }


void NetworkManager::OnCreate() { socket(); }

SocketClient& NetworkManager::socket() {
    if (!socket_) {
        socket_ = std::make_unique<SocketClient>(
            SocketClient::BatchSink([queue = Events()](std::vector<NetEvent>& events) { queue->AddEvents(events); }));
        socket_->OnRegister();
    }
    return *socket_;
}

void NetworkManager::OnInit() { ScriptUtil::CallMethod("Network", "Start"); }

void NetworkManager::Unload() { ScriptUtil::CallMethod("Network", "Unload"); }

std::optional<lua::Values> NetworkManager::CallMethod(std::string_view func, std::span<const lua::Arg> args) {
    return ScriptUtil::CallMethod("Network", func, args);
}

void NetworkManager::CallOnSocket(const NetEvent& event) {
    ScriptUtil::CallMethod2("Network.OnSocket", {lua::Arg(event.id), lua::Arg(event.buffer)});
}

void NetworkManager::CallOnSocket(NetEventQueue& queue) {
    // The host may go away during the batch (a handler restarting the scripts): a checked
    // handle, looked at before every event.
    orvel::Ref<LuaManager> host(AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua));
    if (LuaManager* lua = host.Get(); lua && lua->lua() && lua->lua()->L()) {
        // The whole batch in one loop of the script's (scripts close their state at the end of
        // a frame, never under a call, so it serves the whole batch).
        if (OnSocketCalls(*lua->lua()).CallAll(queue)) return;
    }
    std::optional<OnSocketCalls> calls;
    queue.Dispatch([&](const NetEvent& event) {
        LuaManager* lua = host.Get();
        lua::State* state = lua ? lua->lua() : nullptr;
        if (calls && (!state || !calls->Serves(*state))) {
            calls->Abandon();  // its state went with the host
            calls.reset();
        }
        if (!state) return;
        if (!calls) calls.emplace(*state);
        calls->Call(event);
    });
}

void NetworkManager::AddEvent(int _event, std::shared_ptr<ByteBuffer> data) { Events()->AddEvent(_event, std::move(data)); }

void NetworkManager::SendConnect() { socket().SendConnect(); }

void NetworkManager::SendClose() { socket().Close(); }

bool NetworkManager::IsConnected() { return socket().isConnected(); }

void NetworkManager::SendMessage(ByteBuffer& buffer) {
    socket().SendMessage(buffer);
    if (socket().isConnected()) Events()->CountSend();
}

int64_t NetworkManager::totalCount() { return Events()->totalCount(); }
int64_t NetworkManager::fiveSceoundPeak() { return Events()->fiveSceoundPeak(); }
int64_t NetworkManager::processedCount() { return Events()->processedCount(); }
int64_t NetworkManager::sendCount() { return Events()->sendCount(); }
int64_t NetworkManager::framePeak() { return Events()->framePeak(); }

void NetworkManager::OnUpdate() {
    NetEventQueue& queue = *Events();
    if (!queue.HasEvents()) return;
    // One command of "DispatchMessage" per frame hands the whole batch to "Network.OnSocket"
    // (a command per event cost more than the script's work on a small frame). A failing
    // script stops this frame's hand-off; the engine logs the error passed on from here.
    AppFacade& app = facade();
    if (app.HasCommand(NotiConst::DISPATCH_MESSAGE))
        app.SendMessageCommand(NotiConst::DISPATCH_MESSAGE, NetEventBatch{&queue});
    else
        queue.Dispatch([](const NetEvent&) {});  // nobody to hand them to: counted and closed
}

void NetworkManager::OnDestroy() {
    if (socket_) {
        socket_->OnRemove();
        socket_.reset();
    }
    orvel::Log::Info("~NetworkManager was destroy");
}

// Base's typed accessor, defined where the manager's type is complete.
NetworkManager* Base::NetMgr() { return Cached(m_NetMgr, ManagerName::Network); }
