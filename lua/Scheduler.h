#pragma once
// Suspended scripts: coroutines started with StartCoroutine that wait across frames with
// WaitForSeconds (game time), WaitForFixedUpdate (the next physics step), WaitForEndOfFrame,
// Yield (the next frame) or a plain coroutine.yield() (the next frame). They run on a host
// component and stop when it is destroyed.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "orvel/Object.h"

struct lua_State;

namespace orvel {
class Component;
class Engine;
}

namespace lua {

class State;

class Scheduler {
public:
    explicit Scheduler(State& state);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Registers the global functions in the state.
    void Register(lua_State* L);
    void SetHost(orvel::Component* host);
    // Drops every coroutine and unhooks from the engine (before the state closes).
    void Shutdown();

    size_t count() const;

    // The frame steps (called by the engine hooks; public for hosts that drive time themselves).
    void OnUpdate();
    void OnFixedStep();
    void OnEndOfFrame();

private:
    enum class Wait : uint8_t { None, Seconds, Frame, FixedStep, EndOfFrame };
    struct Co {
        lua_State* thread = nullptr;
        int ref = -2;
        Wait wait = Wait::None;
        double until = 0;
        uint64_t frame = 0;
        bool stopped = false;
        bool done = false;
    };

    static Scheduler* From(lua_State* L);
    static int StartCoroutine(lua_State* L);
    static int StopCoroutine(lua_State* L);
    static int WaitForSeconds(lua_State* L);
    static int WaitForFixedUpdate(lua_State* L);
    static int WaitForEndOfFrame(lua_State* L);
    static int Yield(lua_State* L);
    static int Suspend(lua_State* L, Wait wait, double seconds, const char* fname);

    void Resume(Co& co, int nargs);
    void Resolve(Wait kind);
    void Drop(Co& co);
    void Compact();
    bool HostAlive() const;

    State& state_;
    std::vector<std::unique_ptr<Co>> cos_;
    std::unordered_map<lua_State*, Co*> byThread_;
    orvel::Ref<orvel::Component> host_;
    orvel::Engine* engine_ = nullptr;
    uint64_t updateHook_ = 0;
    uint64_t endHook_ = 0;
    uint64_t fixedSequence_ = 0;
    bool hasHost_ = false;
};

}  // namespace lua
