#include "tools/gameshell/SwarmClient.h"

#include <cstdio>
#include <filesystem>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/Time.h"
#include "orvel/audio/AudioSetup.h"
#include "shell/boot/ShellInstall.h"
#include "shell/config/LaunchOptions.h"
#include "shell/core/AppFacade.h"
#include "shell/core/IMessage.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"
#include "shell/core/View.h"
#include "shell/net/NetworkManager.h"
#include "shell/net/SocketClient.h"
#include "tools/gameshell/AppPackage.h"
#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/SwarmFigures.h"
#include "tools/gameshell/SwarmLimits.h"
#include "tools/gameshell/SwarmScript.h"

namespace {

// Follows the start sequence through the notifications the loading screen hears.
class SwarmProbe : public View {
public:
    std::shared_ptr<std::atomic<ClientState>> state;

    void OnCreate() override { RegisterMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::INIT_FINISH}); }
    void OnDestroy() override { RemoveMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::INIT_FINISH}); }
    void OnMessage(IMessage& message) override {
        if (!state) return;
        if (message.Name() == NotiConst::INIT_FINISH) state->store(ClientState::InGame);
        else if (state->load() == ClientState::Starting) state->store(ClientState::Updating);
    }
};

}  // namespace

SwarmClient::SwarmClient(int index, const SwarmOptions& options)
    : index_(index), options_(options),
      logPath_((std::filesystem::path(options.data) / ("client-" + std::to_string(index)) / "gameshell.log").string()) {}

SwarmClient::~SwarmClient() {
    if (engine_) End(exitcode::kFailure, "the swarm ended before the client did");
}

bool SwarmClient::Start() {
    state_->store(ClientState::Starting);
    RunnerOptions runner{options_.app, (std::filesystem::path(options_.data) / ("client-" + std::to_string(index_))).string(),
                         options_.platform, options_.network, options_.fixedDt};
    orvel::EngineOptions engineOptions;
    std::string error;
    if (!LoadAppPackage(runner, engineOptions, error)) {
        End(exitcode::kUsage, error);
        return false;
    }
    try {
        engine_ = std::make_unique<orvel::Engine>(engineOptions);
        orvel::Engine::Scope scope(*engine_);
        if (!orvel::Log::SetEngineFile(logPath_)) {
            End(exitcode::kUsage, "cannot open the log file " + logPath_);
            return false;
        }
        if (options_.strict) strict_.emplace(*engine_);
        LaunchOptions::Get().dialog = "ok";  // nobody answers at a terminal: the first button
        InstallShell(*engine_);
        ExportSwarmPlace(index_, options_.clients);
        if (!orvel::ConfigureAudio(*engine_, "", options_.mic, error)) {
            End(exitcode::kUsage, error);
            return false;
        }
        auto* host = orvel::GameObject::Create("SwarmProbe");
        orvel::DontDestroyOnLoad(host);
        host->AddComponent<SwarmProbe>()->state = state_;
        orvel::Log::Info("gameshell: swarm client " + std::to_string(index_) + " of " + std::to_string(options_.clients) +
                         ": running " + engineOptions.app.productName + " " + engineOptions.app.version + ", data in " +
                         engineOptions.app.persistentDataPath);
        if (!engine_->LoadFirstScene()) {
            End(exitcode::kUsage, "the first scene does not load");
            return false;
        }
    } catch (const std::exception& e) {
        End(exitcode::kFailure, e.what());
        return false;
    }
    nextFrame = std::chrono::steady_clock::now();
    return true;
}

void SwarmClient::Step(FrameHistogram& frames) {
    if (!engine_) return;
    orvel::Engine::Scope scope(*engine_);
    auto begin = std::chrono::steady_clock::now();
    try {
        engine_->Step();
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("gameshell: ") + e.what());
        End(exitcode::kFailure, e.what());
        return;
    }
    frames.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    frames_.fetch_add(1, std::memory_order_relaxed);
    if (!inGameSince_ && state_->load() == ClientState::InGame) {
        inGameSince_ = std::chrono::steady_clock::now();
        inGameFrames_ = frames_.load(std::memory_order_relaxed);
    }
    double alive = orvel::Time::realtimeSinceStartup();
    if (options_.seconds > 0 && !engine_->quitRequested() && alive >= options_.seconds)
        engine_->RequestQuit(0, orvel::QuitCause::Limit);
    // An update that retries for ever (every dialog answered "retry") or stalls ends the client.
    if (options_.gameTimeout > 0 && !engine_->quitRequested() && alive >= options_.gameTimeout &&
        state_->load() != ClientState::InGame) {
        char text[160];
        std::snprintf(text, sizeof text, "not in game after %.0f s (--game-timeout): still %s", options_.gameTimeout,
                      state_->load() == ClientState::Updating ? "updating; its log says why it retries" : "starting");
        End(exitcode::kFailure, text);
        return;
    }
    if (engine_->quitRequested()) {
        int status = exitcode::OfApp(*engine_);
        bool clean = status == exitcode::kOk || status == exitcode::kLimit;
        if (status == quitAsked_) {
            interrupted_.store(true);
            End(status, "");
        } else if (clean && state_->load() != ClientState::InGame) {
            End(status, state_->load() == ClientState::Updating ? "ended while updating, never in game"
                                                                : "ended before its update began, never in game");
        } else {
            End(status, clean ? "" : "exit status " + std::to_string(status));
        }
        return;
    }
    if (frames_.load(std::memory_order_relaxed) % 10 == 1) ReadCounters();
    int fps = orvel::Application::targetFrameRate();
    frameInterval_ = options_.fixedDt > 0 ? options_.fixedDt : 1.0 / (fps > 0 ? fps : 60);
}

void SwarmClient::RequestQuit(int exitCode) {
    if (!engine_) return;
    orvel::Engine::Scope scope(*engine_);
    quitAsked_ = exitCode;
    // The frame rate in game ends here: the clients of a thread end one after the other.
    inGameUntil_ = std::chrono::steady_clock::now();
    framesAtQuit_ = frames_.load();
    engine_->RequestQuit(exitCode);
}

void SwarmClient::ReadCounters() {
    auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network);
    if (!net) return;
    SocketClient& socket = net->socket();
    connected_.store(socket.isConnected());
    bytesSent_.store(socket.bytesSent());
    bytesReceived_.store(socket.bytesReceived());
    uint64_t connects = socket.connectCount();
    reconnects_.store(connects > 1 ? connects - 1 : 0);
}

void SwarmClient::End(int status, std::string failure) {
    exitStatus_ = status;
    failure_ = failure.empty() ? std::move(failure) : WithDescriptorNote(std::move(failure));
    if (engine_) {
        orvel::Engine::Scope scope(*engine_);
        ReadCounters();
        std::string inGame;
        if (inGameSince_) {
            auto until = inGameUntil_.value_or(std::chrono::steady_clock::now());
            uint64_t frames = inGameUntil_ ? framesAtQuit_ : frames_.load();
            double seconds = std::chrono::duration<double>(until - *inGameSince_).count();
            char text[96];
            std::snprintf(text, sizeof text, "; in game %.1f s at %.1f fps", seconds,
                          seconds > 0 && frames >= inGameFrames_ ? double(frames - inGameFrames_) / seconds : 0.0);
            inGame = text;
        }
        orvel::Log::Info("gameshell: swarm client " + std::to_string(index_) + " quit after " +
                         std::to_string(orvel::Time::frameCount()) + " frames with exit code " + std::to_string(status) + inGame);
        strict_.reset();
        try {
            engine_.reset();
        } catch (const std::exception& e) {
            if (failure_.empty()) failure_ = e.what();
            status = exitStatus_ = exitcode::kFailure;
        }
    }
    connected_.store(false);
    state_->store(failure_.empty() ? ClientState::Done : ClientState::Failed);
}
