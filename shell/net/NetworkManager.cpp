#include "shell/net/NetworkManager.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/core/AppFacade.h"
#include "shell/core/NotiConst.h"
#include "shell/net/SocketClient.h"

namespace {

// The class-wide state of one app.
struct NetworkStatics {
    std::shared_ptr<NetEventQueue> queue = std::make_shared<NetEventQueue>();
    NetworkManager::ScriptHooks hooks;
};

NetworkStatics& Statics() { return orvel::Engine::Current().Statics<NetworkStatics>(); }

}  // namespace

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() = default;

std::shared_ptr<NetEventQueue> NetworkManager::Events() { return Statics().queue; }

void NetworkManager::SetScriptHooks(ScriptHooks hooks) { Statics().hooks = std::move(hooks); }

void NetworkManager::OnCreate() { socket(); }

SocketClient& NetworkManager::socket() {
    if (!socket_) {
        socket_ = std::make_unique<SocketClient>(
            [queue = Events()](int id, std::shared_ptr<ByteBuffer> buffer) { queue->AddEvent(id, std::move(buffer)); });
        socket_->OnRegister();
    }
    return *socket_;
}

void NetworkManager::OnInit() {
    if (auto& call = Statics().hooks.call) call("Network.Start");
}

void NetworkManager::Unload() {
    if (auto& call = Statics().hooks.call) call("Network.Unload");
}

void NetworkManager::CallOnSocket(const NetEvent& event) {
    if (auto& call = Statics().hooks.callWithEvent) call("Network.OnSocket", event.id, event.buffer);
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
    // Each event runs "Network.OnSocket" through the command of "DispatchMessage". A failing
    // script stops this frame's hand-off; the engine logs the error passed on from here.
    AppFacade& app = facade();
    queue.Dispatch([&](const NetEvent& event) { app.SendMessageCommand(NotiConst::DISPATCH_MESSAGE, event); });
}

void NetworkManager::OnDestroy() {
    if (socket_) {
        socket_->OnRemove();
        socket_.reset();
    }
    orvel::Log::Info("~NetworkManager was destroy");
}
