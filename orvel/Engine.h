#pragma once
// The engine: one per app (and one per test). It owns the world (scenes, objects, components),
// the clock, the frame loop and the per-app state of every class that has class-wide state
// ("statics"), so that a new Engine starts from a fresh app.
//
//   orvel::EngineOptions options;
//   options.fixedDelta = 1.0 / 30;       // a fixed-step clock: exact steps, unpaced unless outside work is in flight
//   orvel::Engine engine(options);
//   engine.LoadFirstScene();
//   engine.RunFrames(10);
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "orvel/Application.h"
#include "orvel/OutsideWork.h"

namespace orvel {

class World;
struct LogTarget;

// Thrown by start-up code for a fault the app cannot run past (bad built-in configuration):
// the frame loop logs it and quits with a non-zero exit code instead of running on broken.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Why the app quit: the runner turns it into its exit status.
enum class QuitCause {
    App,            // the app's own Application.Quit(code), or a signal
    Limit,          // a frame or time limit of the run was reached
    ErrorDialog,    // the user quit from an error dialog (network error, update failed, no storage)
    BrokenPackage,  // a part of the app package the app cannot run without does not load
    Fatal,          // a fatal error (bad built-in configuration; a strict run's first error)
};

struct EngineOptions {
    AppInfo app;
    // > 0: every frame advances game and real time by exactly this much; Run sleeps only while
    // outside work is in flight (so game time never runs ahead of the real clock then).
    // 0: real time, frames paced to the target frame rate.
    double fixedDelta = 0;
    // The app package: resources/, scenes/ (built-in resources and scenes).
    std::string appPackagePath;
    // The build's scene list; the first one is the first scene.
    std::vector<std::string> buildScenes;
};

// Frame phases that engine systems (UI stage, tweens, web requests, script drivers) hook into.
enum class FramePhase {
    BeforeUpdate,  // after time advanced, before components update (input, native messages)
    FixedUpdate,   // after the components' OnFixedUpdate, once per physics step
    Update,        // after the components' OnUpdate and due scheduled calls
    LateUpdate,    // after the components' OnLateUpdate
    EndOfFrame,    // after rendering, before deferred destruction
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();  // destroys every object (quit hooks run first if not already quitting)
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of the calling thread: the one it is stepping (or constructing, destroying, or
    // made current with a Scope). Many engines may live in one process (a swarm of clients); each
    // is stepped by one thread at a time. A new engine is current on the thread that made it
    // until another one is.
    static Engine& Current();
    static bool HasCurrent();
    static Engine* CurrentOrNull();

    // Makes `engine` the calling thread's current engine for the scope's life (and restores the one before).
    class Scope {
    public:
        explicit Scope(Engine& engine);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Engine* previous_;
    };

    const EngineOptions& options() const { return options_; }
    World& world() { return *world_; }

    // Opens the first scene of the build list (if any).
    bool LoadFirstScene();
    // Runs one frame, as fast as it goes (tests).
    void Step();
    // Runs one frame as Run does: Step, then the wait the clock asks for (the target frame rate
    // on the real clock; under a fixed step, pacing to the real clock while outside work is in
    // flight).
    void RunFrame();
    // Runs frames until the app quits or the limits are reached (0: no limit). Returns the exit code.
    int Run(uint64_t maxFrames = 0, double maxSeconds = 0);
    void RunFrames(uint64_t frames) { for (uint64_t i = 0; i < frames && !quitRequested_; ++i) Step(); }
    // Runs frames until `done` is true or `maxFrames` pass; returns whether `done` became true.
    bool RunUntil(const std::function<bool()>& done, uint64_t maxFrames = 100000);

    bool quitRequested() const { return quitRequested_; }
    // A part of the app package the app cannot run without (a scene of its list) is broken:
    // logged by the caller; the app quits at the end of the frame and the runner says so.
    void ReportBrokenPackage();
    bool packageBroken() const { return packageBroken_; }
    int exitCode() const { return exitCode_; }
    QuitCause quitCause() const { return quitCause_; }
    // Quits at the end of this frame. The first cause holds, unless it was a plain quit with 0:
    // a failure in the same frame is not hidden by it.
    void RequestQuit(int exitCode, QuitCause cause = QuitCause::App);

    // Systems: per-frame hooks of engine services. The id removes it.
    uint64_t AddFrameHook(FramePhase phase, std::function<void()> fn);
    void RemoveFrameHook(uint64_t id);
    // The count of outside work in flight (web requests, downloads, sockets, terminal questions).
    const std::shared_ptr<OutsideWorkCount>& outsideWork() const { return outsideWork_; }
    // Body bytes of this engine's finished HTTP transfers (orvel/web/WebTraffic.h); made with the
    // engine, so any thread may take it.
    const std::shared_ptr<std::atomic<uint64_t>>& downloadedBytes() const { return downloadedBytes_; }

    // Hooks run once when the app quits, before objects are destroyed (newest first).
    uint64_t AddQuitHook(std::function<void()> fn);

    // This engine's log: its listeners, and its own file when it has one (orvel/Log.h).
    const std::shared_ptr<LogTarget>& logTarget() const { return logTarget_; }

    // Per-app state of a class with statics: created on first use, destroyed with the engine
    // (in reverse order of creation).
    template <class T>
    T& Statics() {
        auto it = statics_.find(typeid(T));
        if (it != statics_.end()) return *static_cast<T*>(it->second.get());
        auto holder = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        T* raw = static_cast<T*>(holder.get());
        statics_.emplace(typeid(T), holder);
        staticsOrder_.push_back(std::move(holder));
        return *raw;
    }
    // The per-app state of T when it exists (and is not being destroyed), else null; never creates it.
    template <class T>
    T* FindStatics() {
        auto it = statics_.find(typeid(T));
        return it == statics_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    friend class Application;
    EngineOptions options_;
    std::unique_ptr<World> world_;
    std::shared_ptr<OutsideWorkCount> outsideWork_ = std::make_shared<OutsideWorkCount>();
    std::shared_ptr<std::atomic<uint64_t>> downloadedBytes_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::shared_ptr<LogTarget> logTarget_;
    std::chrono::steady_clock::time_point nextFrame_ = std::chrono::steady_clock::now();
    bool quitRequested_ = false;
    bool quitHooksRan_ = false;
    bool packageBroken_ = false;
    int exitCode_ = 0;
    QuitCause quitCause_ = QuitCause::App;
    std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;
    std::vector<std::shared_ptr<void>> staticsOrder_;
    void RunQuitHooks();
    void WaitForFrame();
};

}  // namespace orvel
