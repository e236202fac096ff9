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

enum class ClientState : int { Waiting, Starting, Updating, InGame, Done, Failed };

class SwarmClient {
public:
    SwarmClient(int index, const SwarmOptions& options);
    ~SwarmClient();

    // Builds the engine on the calling thread and opens the first scene; false: the client failed.
    bool Start();
    // One frame, then its bookkeeping; ends the client when its app quits.
    void Step(FrameHistogram& frames);
    // Asks the app to quit at the end of its next frame (a signal to the swarm).
    void RequestQuit(int exitCode);

    int index() const { return index_; }
    ClientState state() const { return state_->load(); }
    bool running() const { return engine_ != nullptr; }
    bool connected() const { return connected_.load(); }
    uint64_t bytesSent() const { return bytesSent_.load(); }
    uint64_t bytesReceived() const { return bytesReceived_.load(); }
    uint64_t reconnects() const { return reconnects_.load(); }
    uint64_t frames() const { return frames_.load(); }
    // Set once the client ended.
    int exitStatus() const { return exitStatus_; }
    const std::string& failure() const { return failure_; }
    // Ended by the swarm's quit on a signal (counted apart, neither clean nor failed).
    bool interrupted() const { return interrupted_.load(); }
    const std::string& logPath() const { return logPath_; }
    // Seconds between frames: the app's frame rate, or the fixed frame time.
    double frameInterval() const { return frameInterval_; }
    std::chrono::steady_clock::time_point nextFrame;

private:
    void ReadCounters();
    void End(int status, std::string failure);

    int index_;
    const SwarmOptions& options_;
    std::string logPath_;
    std::unique_ptr<orvel::Engine> engine_;
    std::optional<StrictMode> strict_;
    std::shared_ptr<std::atomic<ClientState>> state_ = std::make_shared<std::atomic<ClientState>>(ClientState::Waiting);
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> bytesSent_{0}, bytesReceived_{0}, reconnects_{0}, frames_{0};
    double frameInterval_ = 1.0 / 30;
    int exitStatus_ = 0;
    std::string failure_;
    int quitAsked_ = -1;  // the exit code the swarm asked for, if it did
    // From the first frame in game: its time and the frame count then (the frame rate in game).
    std::optional<std::chrono::steady_clock::time_point> inGameSince_, inGameUntil_;  // until: the swarm's quit
    uint64_t inGameFrames_ = 0, framesAtQuit_ = 0;
    std::atomic<bool> interrupted_{false};
};
