/*
 * Runs an app's frame loop and fixes the order of its start and teardown. A thread-local pointer
 * names the engine that static calls reach, and Step sets it for the length of one frame. Quit
 * requests only record a code and a cause; the loops test the flag between frames, so a frame
 * under way is completed. Quit hooks run once, from Run or else from the destructor.
 */
#include "orvel/Engine.h"

#include <chrono>
#include <thread>

#include "orvel/Log.h"
#include "orvel/Scene.h"
#include "orvel/World.h"

namespace orvel {
namespace {
// Each thread steps at most one engine at a time: the engine of a call is its thread's.
thread_local Engine* t_current = nullptr;
}

Engine::Scope::Scope(Engine& engine) : previous_(t_current) { t_current = &engine; }
Engine::Scope::~Scope() { t_current = previous_; }

Engine::Engine(EngineOptions options) : options_(std::move(options)), logTarget_(Log::OpenTarget()) {
    // Set before the world is built, so that code run by its constructor can already reach
    // Current().
    t_current = this;
    world_ = std::make_unique<World>(*this);
}

Engine::~Engine() {
    // Teardown code reaches its own app's statics, whichever thread ends it.
    Engine* previous = t_current == this ? nullptr : t_current;
    t_current = this;
    RunQuitHooks();
    world_->DestroyAll();
    world_.reset();
    // Emptying the map first makes FindStatics return null during teardown. The objects live on
    // through staticsOrder_ and are destroyed one by one from its back.
    statics_.clear();
    while (!staticsOrder_.empty()) staticsOrder_.pop_back();
    Log::CloseTarget(*logTarget_);
    // Null if this engine was the current one, so the thread keeps no pointer to it.
    t_current = previous;
}

Engine& Engine::Current() {
    if (!t_current) throw std::logic_error("no orvel::Engine is current on this thread (make one, or step it here)");
    return *t_current;
}

bool Engine::HasCurrent() { return t_current != nullptr; }

Engine* Engine::CurrentOrNull() { return t_current; }

bool Engine::LoadFirstScene() {
    if (options_.buildScenes.empty()) return false;
    return SceneManager::LoadScene(options_.buildScenes.front());
}

void Engine::Step() {
    Scope scope(*this);
    world_->Step();
}

void Engine::ReportBrokenPackage() {
    packageBroken_ = true;
    RequestQuit(1, QuitCause::BrokenPackage);
}

void Engine::RequestQuit(int exitCode, QuitCause cause) {
    // After RequestQuit(0), a RequestQuit(3) makes the exit code 3, and later requests change
    // nothing. A quit by Limit also has code 0 but is not plain, so it holds.
    bool plainSoFar = quitCause_ == QuitCause::App && exitCode_ == 0;
    if (!quitRequested_ || (plainSoFar && (exitCode != 0 || cause != QuitCause::App))) {
        exitCode_ = exitCode;
        quitCause_ = cause;
    }
    quitRequested_ = true;
}

void Engine::RunFrame() {
    Step();
    WaitForFrame();
}

void Engine::WaitForFrame() {
    using clock = std::chrono::steady_clock;
    auto now = clock::now();
    double frame = options_.fixedDelta;
    if (frame <= 0) {
        int fps = Application::targetFrameRate();
        frame = 1.0 / (fps > 0 ? fps : 60);
    } else if (outsideWork_->inFlight() == 0) {
        nextFrame_ = now;  // nothing from outside to wait for: as fast as it goes
        return;
    }
    // Counts from the last deadline, not from now, so that small delays do not add up. With 20 ms
    // frames and a deadline at 100 ms, a frame done at 112 sleeps until 120; one done at 125
    // restarts the schedule there.
    nextFrame_ += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frame));
    if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
    else nextFrame_ = now;  // behind: go on from here rather than rush to catch up
}

int Engine::Run(uint64_t maxFrames, double maxSeconds) {
    nextFrame_ = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    while (!quitRequested_) {
        // Checked before each frame, so a maxFrames of 3 runs exactly three. The time limit reads
        // the world's clock, not the time spent in this call.
        if ((maxFrames && frames >= maxFrames) || (maxSeconds > 0 && world_->time.realtime >= maxSeconds)) {
            RequestQuit(0, QuitCause::Limit);
            break;
        }
        RunFrame();
        ++frames;
    }
    RunQuitHooks();
    // Read after the hooks, so a failure requested by one of them can still replace a plain quit.
    return exitCode_;
}

bool Engine::RunUntil(const std::function<bool()>& done, uint64_t maxFrames) {
    for (uint64_t i = 0; i < maxFrames && !quitRequested_; ++i) {
        if (done()) return true;
        Step();
    }
    // Tests once more, since the last frame may have met the condition.
    return done();
}

uint64_t Engine::AddFrameHook(FramePhase phase, std::function<void()> fn) { return world_->AddFrameHook(phase, std::move(fn)); }

void Engine::RemoveFrameHook(uint64_t id) { world_->RemoveFrameHook(id); }

namespace {
struct QuitHooks {
    std::vector<std::pair<uint64_t, std::function<void()>>> hooks;
    uint64_t next = 1;
};
}  // namespace

uint64_t Engine::AddQuitHook(std::function<void()> fn) {
    auto& q = Statics<QuitHooks>();
    q.hooks.emplace_back(q.next, std::move(fn));
    return q.next++;
}

void Engine::RunQuitHooks() {
    if (quitHooksRan_) return;
    // Set before anything is called, so a hook that leads back here returns at once.
    quitHooksRan_ = true;
    quitRequested_ = true;
    world_->BroadcastQuit();
    auto& q = Statics<QuitHooks>();
    for (auto it = q.hooks.rbegin(); it != q.hooks.rend(); ++it) {
        // One failing hook must not keep the older ones from running.
        try {
            it->second();
        } catch (const std::exception& e) {
            Log::Error(std::string("quit hook failed: ") + e.what());
        }
    }
}

}  // namespace orvel
