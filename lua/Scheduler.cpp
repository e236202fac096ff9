/*
 * Runs Lua coroutines across frames. StartCoroutine resumes a function at once; when it waits,
 * Suspend notes the kind of wait in its Co and yields, and Resume then sees whether it waits,
 * ended or failed. Two engine frame hooks and a fixed-step sequence on the host call Resolve,
 * which resumes what is due. cos_ owns the entries in start order, and byThread_ finds the live
 * ones by Lua thread.
 */
#include "lua/Scheduler.h"

#include "lua/RunningScript.h"

#include <lua.hpp>

#include <string>

#include "lua/State.h"
#include "lua/StateData.h"
#include "orvel/Component.h"
#include "orvel/Engine.h"
#include "orvel/Sequence.h"
#include "orvel/Time.h"

namespace lua {

namespace {

// Never ends by itself and holds a plain pointer, so SetHost and Shutdown stop it through its
// sequence id.
orvel::Sequence FixedLoop(Scheduler* s) {
    for (;;) {
        co_await orvel::FixedStep{};
        s->OnFixedStep();
    }
}

}  // namespace

Scheduler::Scheduler(State& state) : state_(state) {}

Scheduler::~Scheduler() { Shutdown(); }

Scheduler* Scheduler::From(lua_State* L) {
    StateData* d = Data(L);
    return d ? d->scheduler : nullptr;
}

void Scheduler::Register(lua_State* L) {
    const luaL_Reg fns[] = {{"StartCoroutine", StartCoroutine},       {"StopCoroutine", StopCoroutine},
                            {"WaitForSeconds", WaitForSeconds},       {"WaitForFixedUpdate", WaitForFixedUpdate},
                            {"WaitForEndOfFrame", WaitForEndOfFrame}, {"Yield", Yield}};
    for (auto& f : fns) {
        lua_pushcfunction(L, f.func);
        lua_setglobal(L, f.name);
    }
}

void Scheduler::SetHost(orvel::Component* host) {
    // Compares addresses before using engine_, since the engine that was hooked may no longer be
    // the current one.
    if (engine_ && orvel::Engine::HasCurrent() && &orvel::Engine::Current() == engine_) {
        engine_->RemoveFrameHook(updateHook_);
        engine_->RemoveFrameHook(endHook_);
    }
    if (auto* old = host_.Get(); old && fixedSequence_) old->StopSequence(fixedSequence_);
    engine_ = nullptr;
    fixedSequence_ = 0;
    host_ = host;
    hasHost_ = host != nullptr;
    if (!host || !orvel::Engine::HasCurrent()) return;
    engine_ = &orvel::Engine::Current();
    updateHook_ = engine_->AddFrameHook(orvel::FramePhase::Update, [this] { OnUpdate(); });
    endHook_ = engine_->AddFrameHook(orvel::FramePhase::EndOfFrame, [this] { OnEndOfFrame(); });
    fixedSequence_ = host->StartSequence(FixedLoop(this));
}

void Scheduler::Shutdown() {
    for (auto& co : cos_)
        if (!co->done) Drop(*co);
    cos_.clear();
    byThread_.clear();
    if (engine_ && orvel::Engine::HasCurrent() && &orvel::Engine::Current() == engine_) {
        engine_->RemoveFrameHook(updateHook_);
        engine_->RemoveFrameHook(endHook_);
    }
    engine_ = nullptr;
    if (auto* host = host_.Get(); host && fixedSequence_) host->StopSequence(fixedSequence_);
    fixedSequence_ = 0;
    host_.Reset();
}

size_t Scheduler::count() const { return byThread_.size(); }

// With no host ever set this is true, so the frame steps can be driven by hand.
bool Scheduler::HostAlive() const { return !hasHost_ || host_.Get() != nullptr; }

// Leaves the entry in cos_, because Resolve may be indexing it; Compact erases it after the pass.
void Scheduler::Drop(Co& co) {
    if (co.done) return;
    co.done = true;
    byThread_.erase(co.thread);
    if (lua_State* L = state_.L()) luaL_unref(L, LUA_REGISTRYINDEX, co.ref);
    co.ref = LUA_NOREF;
}

void Scheduler::Compact() {
    std::erase_if(cos_, [](const std::unique_ptr<Co>& c) { return c->done; });
}

void Scheduler::Resume(Co& co, int nargs) {
    // Cleared first so that a plain coroutine.yield(), which sets no wait, can be told from
    // Suspend.
    co.wait = Wait::None;
    int status;
    {
        RunningScript running(co.thread);
        status = lua_resume(co.thread, nargs);
    }
    if (co.done) return;  // stopped and dropped from inside
    if (status == LUA_YIELD) {
        lua_settop(co.thread, 0);
        if (co.stopped) {
            Drop(co);
            return;
        }
        if (co.wait == Wait::None) {  // a plain coroutine.yield(): the next frame
            co.wait = Wait::Frame;
            co.frame = orvel::Time::frameCount();
        }
        return;
    }
    if (status != 0) {
        const char* msg = lua_tostring(co.thread, -1);
        lua_State* L = state_.L();
        // The traceback reads the thread's stack, so it must come before Drop releases the
        // reference that keeps the thread from being collected.
        luaL_traceback(L, co.thread, msg ? msg : "(error object is not a string)", 0);
        std::string text = std::string("coroutine error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        Drop(co);
        state_.ReportError(text);
        return;
    }
    Drop(co);
}

void Scheduler::Resolve(Wait kind) {
    if (!HostAlive()) {
        Shutdown();
        return;
    }
    double now = orvel::Time::time();
    uint64_t frame = orvel::Time::frameCount();
    // Coroutines started while resuming wait for the next pass.
    size_t n = cos_.size();
    for (size_t i = 0; i < n && i < cos_.size(); ++i) {
        Co* co = cos_[i].get();
        if (co->done || co->wait != kind) continue;
        bool due = false;
        switch (kind) {
            case Wait::Seconds: due = now >= co->until; break;
            // A coroutine that yields in frame 10 is due from frame 11. Without this, one woken by
            // the Seconds pass that then calls Yield would run again in the Frame pass of the same
            // update.
            case Wait::Frame: due = frame > co->frame; break;
            default: due = true; break;
        }
        if (due) Resume(*co, 0);
    }
    Compact();
}

void Scheduler::OnUpdate() {
    Resolve(Wait::Seconds);
    Resolve(Wait::Frame);
}

void Scheduler::OnFixedStep() { Resolve(Wait::FixedStep); }

void Scheduler::OnEndOfFrame() { Resolve(Wait::EndOfFrame); }

int Scheduler::StartCoroutine(lua_State* L) {
    Scheduler* s = From(L);
    if (!s) return luaL_error(L, "StartCoroutine: coroutines are not open in this state");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    int nargs = lua_gettop(L) - 1;
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, -1);
    // The registry reference keeps the thread alive while it waits, even if the script discards
    // the returned value.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Copies the function and its arguments: StartCoroutine(f, 5) has nargs 1, so slots 1 and 2
    // are moved to the thread.
    for (int i = 1; i <= nargs + 1; ++i) lua_pushvalue(L, i);
    lua_xmove(L, thread, nargs + 1);
    auto co = std::make_unique<Co>();
    co->thread = thread;
    co->ref = ref;
    Co* raw = co.get();
    s->cos_.push_back(std::move(co));
    s->byThread_[thread] = raw;
    s->Resume(*raw, nargs);  // runs at once up to its first wait
    return 1;                // the thread, still on the stack
}

int Scheduler::StopCoroutine(lua_State* L) {
    Scheduler* s = From(L);
    if (!s) return 0;
    lua_State* thread = lua_tothread(L, 1);
    if (!thread) return luaL_error(L, "StopCoroutine: expects the coroutine StartCoroutine returned, got %s",
                                   luaL_typename(L, 1));
    auto it = s->byThread_.find(thread);
    if (it == s->byThread_.end()) return 0;
    Co* co = it->second;
    // A running thread cannot be dropped under itself, so it is flagged and Resume drops it at the
    // next yield.
    if (thread == L) co->stopped = true;  // stops at its next wait
    else s->Drop(*co);
    return 0;
}

int Scheduler::Suspend(lua_State* L, Wait wait, double seconds, const char* fname) {
    Scheduler* s = From(L);
    // Looks up the calling thread itself, so the main script or a coroutine made with
    // coroutine.create gets the error.
    auto it = s ? s->byThread_.find(L) : decltype(s->byThread_)::iterator{};
    if (!s || it == s->byThread_.end())
        return luaL_error(L, "%s must be called inside a coroutine started with StartCoroutine(fn)", fname);
    Co* co = it->second;
    co->wait = wait;
    // Stores an absolute time: waiting 2 seconds at 12.5 makes it due at 14.5.
    if (wait == Wait::Seconds) co->until = orvel::Time::time() + seconds;
    if (wait == Wait::Frame) co->frame = orvel::Time::frameCount();
    return lua_yield(L, 0);
}

int Scheduler::WaitForSeconds(lua_State* L) {
    double seconds = luaL_checknumber(L, 1);
    return Suspend(L, Wait::Seconds, seconds, "WaitForSeconds");
}

int Scheduler::WaitForFixedUpdate(lua_State* L) { return Suspend(L, Wait::FixedStep, 0, "WaitForFixedUpdate"); }

int Scheduler::WaitForEndOfFrame(lua_State* L) { return Suspend(L, Wait::EndOfFrame, 0, "WaitForEndOfFrame"); }

int Scheduler::Yield(lua_State* L) { return Suspend(L, Wait::Frame, 0, "Yield"); }

}  // namespace lua
