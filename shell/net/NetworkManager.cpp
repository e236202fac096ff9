#include "shell/net/NetworkManager.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/net/SocketClient.h"

namespace {

// The class-wide state of one app.
struct NetworkStatics {
    std::shared_ptr<NetEventQueue> queue = std::make_shared<NetEventQueue>();
    NetworkManager::Hooks hooks;
};

NetworkStatics& Statics() { return orvel::Engine::Current().Statics<NetworkStatics>(); }

}  // namespace

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() = default;

std::shared_ptr<NetEventQueue> NetworkManager::Events() { return Statics().queue; }

void NetworkManager::SetHooks(Hooks hooks) { Statics().hooks = std::move(hooks); }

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
    if (auto& call = Statics().hooks.callScript) call("Network.Start");
}

void NetworkManager::Unload() {
    if (auto& call = Statics().hooks.callScript) call("Network.Unload");
}

void NetworkManager::AddEvent(int _event, std::shared_ptr<ByteBuffer> data) { Events()->AddEvent(_event, std::move(data)); }

void NetworkManager::SendConnect() {
    auto& address = Statics().hooks.serverAddress;
    if (!address) {
        orvel::Log::Error("NetworkManager.SendConnect: no game server address is configured");
        return;
    }
    auto [host, port] = address();
    socket().ConnectServer(host, port);
}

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
    const auto& dispatch = Statics().hooks.dispatch;
    // A failing handler stops this frame's hand-off; the engine logs the error it passes on.
    queue.Dispatch([&](const NetEvent& event) {
        if (dispatch) dispatch(event);
    });
}

void NetworkManager::OnDestroy() {
    if (socket_) {
        socket_->OnRemove();
        socket_.reset();
    }
    orvel::Log::Info("~NetworkManager was destroy");
}
