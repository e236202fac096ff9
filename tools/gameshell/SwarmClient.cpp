/*
 * Carries one client from launch to verdict. Start builds the engine, hooks up the log listener
 * and the probe, and opens the first scene; Step then advances one frame at a time and decides
 * whether the client is finished. The probe moves the shared state from Starting through Updating
 * to InGame, and Step judges an exit by that state. Failed starts and finished runs both go
 * through End, which tears the engine down and publishes Done or Failed last. Calls into a live
 * engine are made under an Engine::Scope, because the log, the facade and the clock are reached
 * through statics.
 */
#include "tools/gameshell/SwarmClient.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/Time.h"
#include "orvel/audio/AudioSetup.h"
#include "orvel/web/WebTraffic.h"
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
#include "tools/gameshell/SwarmRecorder.h"
#include "tools/gameshell/SwarmScript.h"

using Clock = std::chrono::steady_clock;

// The start's timestamps (main thread) and the first error line (any thread that logs).
struct SwarmClient::Watch {
    SwarmRecorder* recorder = nullptr;
    Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> updating;
    bool initSeen = false;
    // Guards the two error strings only; the timing fields above are left to the main thread.
    std::mutex mutex;
    std::optional<std::string> firstError, lastError;
};

namespace {

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Follows the start sequence through the notifications the loading screen hears, and times it:
// "init" from the start to Game.OnInitOK, "update" from the update's first message to it.
class SwarmProbe : public View {
public:
    std::shared_ptr<std::atomic<ClientState>> state;
    std::shared_ptr<SwarmClient::Watch> watch;

    void OnCreate() override { RegisterMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::INIT_FINISH}); }
    void OnDestroy() override { RemoveMessage(*this, {NotiConst::UPDATE_MESSAGE, NotiConst::INIT_FINISH}); }
    void OnMessage(IMessage& message) override {
        if (!state) return;
        if (message.Name() == NotiConst::INIT_FINISH) {
            state->store(ClientState::InGame);
            if (watch && !watch->initSeen && watch->recorder) {
                // Latched so that a repeated INIT_FINISH adds no second sample.
                watch->initSeen = true;
                watch->recorder->Observe({"init", ""}, Since(watch->started));
                // A start that sent no update message records "init" but no "update" sample.
                if (watch->updating) watch->recorder->Observe({"update", ""}, Since(*watch->updating));
            }
        } else if (state->load() == ClientState::Starting) {
            // Reached only from Starting, so a late update message cannot take a client back out
            // of InGame.
            state->store(ClientState::Updating);
            if (watch && !watch->updating) watch->updating = Clock::now();
        }
    }
};

}  // namespace

// The options are held by reference and must outlive the client.
SwarmClient::SwarmClient(int index, int count, const SwarmOptions& options, SwarmRecorder* recorder)
    : index_(index), count_(count), options_(options), recorder_(recorder),
      logPath_((std::filesystem::path(options.data) / ("client-" + std::to_string(index)) / "gameshell.log").string()) {}

// A null engine means End has already run or Start never built one, so an outcome already settled
// is not overwritten.
SwarmClient::~SwarmClient() {
    if (engine_) End(exitcode::kFailure, "the swarm ended before the client did");
}

bool SwarmClient::Start() {
    state_->store(ClientState::Starting);
    watch_ = std::make_shared<Watch>();
    watch_->recorder = recorder_;
    RunnerOptions runner{options_.app, (std::filesystem::path(options_.data) / ("client-" + std::to_string(index_))).string(),
                         options_.platform, options_.network, options_.fixedDt};
    orvel::EngineOptions engineOptions;
    std::string error;
    // No engine exists yet at this point, so End skips the teardown and only records the failure.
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
        // Captures the shared watch rather than the client. Errors A, B, C leave A as the first
        // and C as the last; End picks one of them as the reason.
        logListener_ = orvel::Log::AddListener([watch = watch_](orvel::LogLevel level, std::string_view message) {
            if (level != orvel::LogLevel::Error) return;
            std::lock_guard lock(watch->mutex);
            if (!watch->firstError) watch->firstError = std::string(message);
            watch->lastError = std::string(message);
        });
        if (options_.strict) strict_.emplace(*engine_, options_.allowed);
        LaunchOptions::Get().dialog = "ok";  // nobody answers at a terminal: the first button
        InstallShell(*engine_);
        ExportSwarmPlace(index_, count_, recorder_);
        if (!orvel::ConfigureAudio(*engine_, "", options_.mic, error)) {
            End(exitcode::kUsage, error);
            return false;
        }
        auto* host = orvel::GameObject::Create("SwarmProbe");
        // The probe has to survive scene changes, or it would miss an INIT_FINISH sent after the
        // first scene is replaced.
        orvel::DontDestroyOnLoad(host);
        auto* probe = host->AddComponent<SwarmProbe>();
        // Until this is set, OnMessage ignores whatever the probe hears.
        probe->state = state_;
        probe->watch = watch_;
        orvel::Log::Info("gameshell: swarm client " + std::to_string(index_) + " of " + std::to_string(count_) +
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
    // Makes the first frame due at once.
    nextFrame = std::chrono::steady_clock::now();
    return true;
}

void SwarmClient::Step(FrameHistogram& frames) {
    if (!engine_) return;
    orvel::Engine::Scope scope(*engine_);
    // Tried again each frame until the manager exists, then never again.
    if (!connectWatched_ && recorder_) {
        // The socket comes with the network manager, which the shell makes once it starts.
        if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
            net->socket().SetConnectObserver([recorder = recorder_](double seconds) { recorder->Observe({"connect", ""}, seconds); });
            connectWatched_ = true;
        }
    }
    // Times the engine's frame alone, without the bookkeeping below.
    auto begin = std::chrono::steady_clock::now();
    try {
        engine_->Step();
    } catch (const std::exception& e) {
        // Logged before End, so that the listener has this line as the last error when End looks
        // for a reason.
        orvel::Log::Error(std::string("gameshell: ") + e.what());
        End(exitcode::kFailure, e.what());
        return;
    }
    frames.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    frames_.fetch_add(1, std::memory_order_relaxed);
    // Taken after the frame was counted, so this frame is the baseline and not part of the in-game
    // rate.
    if (!inGameSince_ && state_->load() == ClientState::InGame) {
        inGameSince_ = std::chrono::steady_clock::now();
        inGameFrames_ = frames_.load(std::memory_order_relaxed);
    }
    double alive = orvel::Time::realtimeSinceStartup();
    // A quit already under way keeps its own cause and exit code.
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
        // The order of the cases matters. The swarm's own quit code is matched first: after
        // RequestQuit(130), status 130 counts as interrupted, not as a failure. A client told to
        // leave comes next, so a clean exit passes even before it was in game. For the others, a
        // clean status without reaching the game is a failure.
        int status = exitcode::OfApp(*engine_);
        bool clean = status == exitcode::kOk || status == exitcode::kLimit;
        if (status == quitAsked_) {
            interrupted_.store(true);
            End(status, "");
        } else if (leaving_ && clean) {
            End(status, "");
        } else if (clean && state_->load() != ClientState::InGame) {
            End(status, state_->load() == ClientState::Updating ? "ended while updating, never in game"
                                                                : "ended before its update began, never in game");
        } else {
            std::optional<std::string> strictError = strict_ ? strict_->firstError() : std::nullopt;
            // A nonzero status such as 7 reads "exit status 7", unless strict mode holds an error
            // that explains it better.
            End(status, clean ? "" : strictError ? "--strict: " + *strictError : "exit status " + std::to_string(status));
        }
        return;
    }
    // Reads at frames 1, 11, 21 and so on; End reads once more, so the final figures are not up to
    // nine frames old.
    if (frames_.load(std::memory_order_relaxed) % 10 == 1) ReadCounters();
    // Read again each frame, since the app may change its rate. A rate of zero or less falls back
    // to 60, and a fixed frame time overrides both.
    int fps = orvel::Application::targetFrameRate();
    frameInterval_ = options_.fixedDt > 0 ? options_.fixedDt : 1.0 / (fps > 0 ? fps : 60);
}

void SwarmClient::RequestQuit(int exitCode) {
    if (!engine_) return;
    orvel::Engine::Scope scope(*engine_);
    quitAsked_ = exitCode;
    // The frame rate in game ends here: the clients of a thread end one after the other.
    inGameUntil_ = std::chrono::steady_clock::now();
    // Paired with inGameUntil_: End uses both or neither, so that time and frames cover the same
    // span.
    framesAtQuit_ = frames_.load();
    engine_->RequestQuit(exitCode);
}

// Leaves quitAsked_ alone, so the client ends as a clean exit and not as an interrupted one.
void SwarmClient::Leave() {
    if (!engine_) return;
    orvel::Engine::Scope scope(*engine_);
    leaving_ = true;
    engine_->RequestQuit(exitcode::kOk);
}

// Needs the caller to hold the engine's scope. Downloads are passed on as differences: totals of
// 1000 and then 1500 add 500, and a total that did not grow adds nothing, which also avoids
// unsigned wraparound.
void SwarmClient::ReadCounters() {
    uint64_t downloaded = orvel::web::DownloadedBytes();
    uint64_t before = downloadBytes_.exchange(downloaded);
    if (recorder_ && downloaded > before) recorder_->AddDownloadBytes(downloaded - before);
    auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network);
    // Without a manager the socket figures keep their last values.
    if (!net) return;
    SocketClient& socket = net->socket();
    connected_.store(socket.isConnected());
    bytesSent_.store(socket.bytesSent());
    bytesReceived_.store(socket.bytesReceived());
    // The first connection is not a reconnect: 0 or 1 connects give 0, and 3 give 2.
    uint64_t connects = socket.connectCount();
    reconnects_.store(connects > 1 ? connects - 1 : 0);
}

// An empty failure means success. Whatever needs the live engine (counters, the closing log line,
// the strict summary, unhooking the observer) happens before the engine is destroyed.
void SwarmClient::End(int status, std::string failure) {
    exitStatus_ = status;
    failure_ = failure.empty() ? std::move(failure) : WithDescriptorNote(std::move(failure));
    std::optional<std::string> strictFirst;  // the first error no --allow-error matches
    if (engine_) {
        orvel::Engine::Scope scope(*engine_);
        ReadCounters();
        std::string inGame;
        if (inGameSince_) {
            auto until = inGameUntil_.value_or(std::chrono::steady_clock::now());
            uint64_t frames = inGameUntil_ ? framesAtQuit_ : frames_.load();
            double seconds = std::chrono::duration<double>(until - *inGameSince_).count();
            char text[96];
            // In game from frame 120 to frame 720 over 10 s gives 600 / 10 = 60.0 fps; a span of
            // zero prints 0.0 instead of dividing.
            std::snprintf(text, sizeof text, "; in game %.1f s at %.1f fps", seconds,
                          seconds > 0 && frames >= inGameFrames_ ? double(frames - inGameFrames_) / seconds : 0.0);
            inGame = text;
        }
        orvel::Log::Info("gameshell: swarm client " + std::to_string(index_) + " quit after " +
                         std::to_string(orvel::Time::frameCount()) + " frames with exit code " + std::to_string(status) + inGame);
        if (strict_) {
            // Copied out now because strict_ is reset just below.
            strictFirst = strict_->firstError();
            strict_->watch().LogAllowedSummary("gameshell: --strict");
        }
        strict_.reset();
        // From here on, errors logged during teardown cannot replace the one that ended the
        // client.
        orvel::Log::RemoveListener(logListener_);
        if (connectWatched_)
            if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) net->socket().SetConnectObserver(nullptr);
        try {
            engine_.reset();
        } catch (const std::exception& e) {
            if (failure_.empty()) failure_ = e.what();
            status = exitStatus_ = exitcode::kFailure;
        }
    }
    connected_.store(false);
    if (!failure_.empty()) {
        // The error that ended it: under --strict its first, else the last before it quit.
        std::optional<std::string> error;
        if (watch_) {
            std::lock_guard lock(watch_->mutex);
            error = options_.strict ? watch_->firstError : watch_->lastError;
        }
        // Wins over the watch's first error, which may be one the options allow.
        if (strictFirst) error = strictFirst;
        reason_ = error ? *error : failure_;
    }
    if (recorder_) recorder_->DropClient(index_);
    // Stored last: a reader that sees Done or Failed also sees the exit status, failure and
    // reason, which are plain fields without a lock.
    state_->store(failure_.empty() ? ClientState::Done : ClientState::Failed);
}
