#include "shell/net/OnSocketCall.h"

#include <cstring>
#include <new>
#include <string_view>

#include "lua/RunningScript.h"
#include "lua/Stack.h"
#include "lua/State.h"

namespace {

// Registry key of the per-state table of what the calls share.
char contextKey;

// What the calls share, on the stack above base_ while the batch lasts.
enum Slot { kNetwork = 1, kOnSocket, kLeaseMeta, kClosed, kHandler, kPull, kLoop, kFailed, kSlots = kFailed };

// The batch the state's loop takes its events from: set while CallAll runs. Lives in the
// state's memory (no finalizer: nothing in it owns anything).
struct Pull {
    NetEventQueue* queue = nullptr;
    NetEvent* event = nullptr;  // handed to the script last, its call not yet known to have returned
    lua::Box* box = nullptr;    // that event's box
    void* closed = nullptr;     // the state's closed buffer

    // The call of `event` returned: its buffer is closed and let go of, the box keeps nothing.
    void Finish() {
        if (!event) return;
        if (box) {
            static_cast<ByteBuffer*>(box->ptr)->Close();
            box->Drop(closed);
            box = nullptr;
        }
        queue->Handed(*event);
        event = nullptr;
    }
};

// take(): finishes the event handed out before and returns the next one's id and buffer (a box
// of the lease metatable, upvalue 2), or nothing when the batch is over. The box is made before
// the event is taken, so that running out of memory leaves the event queued.
int Take(lua_State* L) {
    auto* pull = static_cast<Pull*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!pull->queue) return 0;
    pull->Finish();
    if (!pull->queue->HasNext()) return 0;
    lua::Box* box = nullptr;
    NetEvent* event = nullptr;
    if (pull->queue->NextHasBuffer()) {
        box = lua::NewBox(L, &lua::ClassOf<ByteBuffer>(), lua_upvalueindex(2));
        event = pull->queue->Next();  // nothing below raises
        ByteBuffer* buffer = event->buffer.get();
        box->Hold(buffer, std::move(event->buffer));  // the event's reference, not a copy of it
    } else {
        event = pull->queue->Next();
        lua_pushnil(L);
    }
    pull->event = event;
    pull->box = box;
    lua_pushnumber(L, event->id);
    return 2;
}

// The loop of a batch: the function at the name (a name caller) called for each event in
// turn. A failing call ends the loop, and with it the batch; the buffer of the call under way
// stays reachable for the C side through the second function.
constexpr const char* kLoopSource = R"(
local take = ...
local current
local function loop(caller)
  while true do
    local buffer, id = take()
    if id == nil then current = nil return end
    current = buffer
    caller(id, buffer)
  end
end
local function failed()
  local buffer = current
  current = nil
  return buffer
end
return loop, failed
)";

// Pushes the loop over `pull` and its failed(), or two nils when they cannot be made.
void PushLoop(lua_State* L, int pullIdx, int leaseMetaIdx) {
    if (luaL_loadbuffer(L, kLoopSource, std::strlen(kLoopSource), "=Network.OnSocket batch") != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushnil(L);
        return;
    }
    lua_pushvalue(L, pullIdx);
    lua_pushvalue(L, leaseMetaIdx);
    lua_pushcclosure(L, Take, 2);
    if (lua_pcall(L, 1, 2, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushnil(L);
    }
}

// The state's shared values, made on first use: the two names, the metatable of the boxes
// (ByteBuffer's, less its finalizer) and the closed buffer. Pushes nil when ByteBuffer is not
// exported in this state.
void PushContext(lua_State* L) {
    lua_pushlightuserdata(L, &contextKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_pushlightuserdata(L, lua::MetatableKey<ByteBuffer>());
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) return;  // nil stays: the general path
    int classMeta = lua_gettop(L);
    lua_createtable(L, kSlots, 0);
    int ctx = classMeta + 1;
    lua_pushliteral(L, "Network");
    lua_rawseti(L, ctx, kNetwork);
    lua_pushliteral(L, "OnSocket");
    lua_rawseti(L, ctx, kOnSocket);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, classMeta)) {
        if (lua_type(L, -2) == LUA_TSTRING && std::string_view(lua_tostring(L, -2)) == "__gc") {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_rawseti(L, ctx, kLeaseMeta);
    // A closed buffer owns no memory and never takes any, so the state's memory can hold it
    // without a finalizer; it lives until the state is closed, after every finalizer has run.
    auto* closed = new (lua_newuserdata(L, sizeof(ByteBuffer))) ByteBuffer();
    closed->Close();
    lua_rawseti(L, ctx, kClosed);
    lua::PushTraceback(L);  // the message lua::State::Call gives
    lua_rawseti(L, ctx, kHandler);
    auto* pull = new (lua_newuserdata(L, sizeof(Pull))) Pull();
    lua_rawgeti(L, ctx, kClosed);
    pull->closed = lua_touserdata(L, -1);
    lua_pop(L, 1);
    int pullIdx = lua_gettop(L);
    lua_rawgeti(L, ctx, kLeaseMeta);
    PushLoop(L, pullIdx, pullIdx + 1);
    lua_rawseti(L, ctx, kFailed);
    lua_rawseti(L, ctx, kLoop);
    lua_pop(L, 1);
    lua_rawseti(L, ctx, kPull);
    lua_pushlightuserdata(L, &contextKey);
    lua_pushvalue(L, ctx);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_replace(L, classMeta);
}

}  // namespace

OnSocketCalls::OnSocketCalls(lua::State& state) : state_(&state), L_(state.L()) {
    if (!L_ || !lua_checkstack(L_, kSlots + 8)) return;
    base_ = lua_gettop(L_);
    PushContext(L_);
    if (lua_isnil(L_, -1)) {
        lua_settop(L_, base_);
        return;
    }
    int ctx = lua_gettop(L_);
    for (int slot = 1; slot <= kSlots; ++slot) lua_rawgeti(L_, ctx, slot);
    lua_remove(L_, ctx);
    closed_ = lua_touserdata(L_, base_ + kClosed);
    fast_ = true;
}

OnSocketCalls::~OnSocketCalls() {
    if (L_ && fast_) lua_settop(L_, base_);
}

bool OnSocketCalls::Serves(const lua::State& state) const { return &state == state_ && state.L() == L_; }

void OnSocketCalls::Call(const NetEvent& event) {
    if (!fast_ || !event.buffer) {
        state_->Call("Network.OnSocket", {lua::Arg(event.id), lua::Arg(event.buffer)});
        return;
    }
    lua_State* L = L_;
    int top = lua_gettop(L);
    // The box first, so that it stays on the stack below the call.
    lua::Box* box = lua::NewBox(L, &lua::ClassOf<ByteBuffer>(), base_ + kLeaseMeta);
    box->Hold(event.buffer.get(), event.buffer);
    // Plain tables on the way (raw gets, which cannot raise); anything else, an `__index` that
    // supplies the function included, goes the general way.
    lua_pushvalue(L, base_ + kNetwork);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, base_ + kOnSocket);
        lua_rawget(L, -2);
    }
    if (!lua_isfunction(L, -1)) {
        box->Drop();
        lua_settop(L, top);
        state_->Call("Network.OnSocket", {lua::Arg(event.id), lua::Arg(event.buffer)});
        return;
    }
    lua_pushnumber(L, event.id);
    lua_pushvalue(L, top + 1);
    lua::RunningScript running(L);  // a handler may destroy the host: the state then closes later
    if (lua_pcall(L, 2, 0, base_ + kHandler) == 0) {
        box->Drop(closed_);
        lua_settop(L, top);
        return;
    }
    // Failed: the box stays the buffer's, with the finalizer that lets go of it.
    lua_pushlightuserdata(L, lua::MetatableKey<ByteBuffer>());
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, top + 1);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string message = s ? std::string(s, n) : std::string("(error without message)");
    lua_settop(L, top);
    throw lua::Error(message);
}

bool OnSocketCalls::CallAll(NetEventQueue& queue) {
    if (!fast_ || !lua_isfunction(L_, base_ + kLoop)) return false;
    lua_State* L = L_;
    auto* pull = static_cast<Pull*>(lua_touserdata(L, base_ + kPull));
    if (pull->queue) return false;  // a batch inside a call of a batch: one event at a time
    int top = lua_gettop(L);
    lua_pushvalue(L, base_ + kLoop);
    if (!lua::PushNameCaller(L, "Network.OnSocket", 2)) {
        lua_settop(L, top);
        return false;
    }
    if (!queue.Open()) {
        lua_settop(L, top);
        return true;
    }
    pull->queue = &queue;
    lua::RunningScript running(L);  // a handler may destroy the host: the state then closes later
    int status = lua_pcall(L, 1, 0, base_ + kHandler);
    if (status == 0) {
        *pull = {nullptr, nullptr, nullptr, pull->closed};
        lua_settop(L, top);
        return true;
    }
    // The failing call's box stays the buffer's, open, with the finalizer that lets go of it.
    // (Running out of memory in take() leaves no call under way: pull->event is null then.)
    lua_pushvalue(L, base_ + kFailed);
    lua_call(L, 0, 1);
    if (pull->event && pull->box && lua_touserdata(L, -1) == pull->box) {
        lua_pushlightuserdata(L, lua::MetatableKey<ByteBuffer>());
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_setmetatable(L, -2);
    }
    *pull = {nullptr, nullptr, nullptr, pull->closed};
    size_t n = 0;
    const char* s = lua_tolstring(L, top + 1, &n);
    std::string message = s ? std::string(s, n) : std::string("(error without message)");
    lua_settop(L, top);
    throw lua::Error(message);
}
