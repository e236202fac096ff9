#pragma once
// One client of a swarm: its engine, built, stepped and ended on the one thread that owns it.
// The reporter reads its state and counters from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvel/Engine.h"
#include "tools/gameshell/StrictMode.h"
#include "tools/gameshell/Swarm.h"

class FrameHistogram;
class SwarmRecorder;

enum class ClientState : int { Waiting, Starting, Updating, InGame, Done, Failed };

class SwarmClient {
public:
    // `index` is global (across shards), `count` the swarm's clients; `recorder` is its thread's.
    SwarmClient(int index, int count, const SwarmOptions& options, SwarmRecorder* recorder);
    ~SwarmClient();

    // Builds the engine on the calling thread and opens the first scene; false: the client failed.
    bool Start();
    // One frame, then its bookkeeping; ends the client when its app quits.
    void Step(FrameHistogram& frames);
    // Asks the app to quit at the end of its next frame (a signal to the swarm).
    void RequestQuit(int exitCode);
    // Lets it go as the stages ramp down: it quits as the app does, and ends cleanly even when it
    // was not in game yet.
    void Leave();

    int index() const { return index_; }
    ClientState state() const { return state_->load(); }
    bool running() const { return engine_ != nullptr; }
    bool connected() const { return connected_.load(); }
    uint64_t bytesSent() const { return bytesSent_.load(); }
    uint64_t bytesReceived() const { return bytesReceived_.load(); }
    uint64_t reconnects() const { return reconnects_.load(); }
    uint64_t frames() const { return frames_.load(); }
    uint64_t downloadBytes() const { return downloadBytes_.load(); }
    // Set once the client ended.
    int exitStatus() const { return exitStatus_; }
    const std::string& failure() const { return failure_; }
    // Why it failed, for grouping: the error line that ended it (under --strict the first, else the
    // last it logged), or else how it ended ("exit status 7"). Set once it ended.
    const std::string& reason() const { return reason_; }
    // Ended by the swarm's quit on a signal (counted apart, neither clean nor failed).
    bool interrupted() const { return interrupted_.load(); }
    const std::string& logPath() const { return logPath_; }
    // Seconds between frames: the app's frame rate, or the fixed frame time.
    double frameInterval() const { return frameInterval_; }
    std::chrono::steady_clock::time_point nextFrame;
    bool leaveAsked = false;  // the stages asked it to quit (stepping thread only)
    struct Watch;

private:
    void ReadCounters();
    void End(int status, std::string failure);

    int index_;
    int count_;
    const SwarmOptions& options_;
    SwarmRecorder* recorder_;
    std::shared_ptr<Watch> watch_;  // the start's timestamps and the first error, shared with listeners
    std::string logPath_;
    std::unique_ptr<orvel::Engine> engine_;
    std::optional<StrictMode> strict_;
    std::shared_ptr<std::atomic<ClientState>> state_ = std::make_shared<std::atomic<ClientState>>(ClientState::Waiting);
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> bytesSent_{0}, bytesReceived_{0}, reconnects_{0}, frames_{0}, downloadBytes_{0};
    uint64_t logListener_ = 0;
    bool connectWatched_ = false;
    double frameInterval_ = 1.0 / 30;
    int exitStatus_ = 0;
    std::string failure_;
    std::string reason_;
    int quitAsked_ = -1;  // the exit code the swarm asked for, if it did
    // From the first frame in game: its time and the frame count then (the frame rate in game).
    std::optional<std::chrono::steady_clock::time_point> inGameSince_, inGameUntil_;  // until: the swarm's quit
    uint64_t inGameFrames_ = 0, framesAtQuit_ = 0;
    bool leaving_ = false;
    std::atomic<bool> interrupted_{false};
};
