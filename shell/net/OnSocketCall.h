#pragma once
// The calls of "Network.OnSocket"(id, buffer) for the events of one batch, made as
// lua::State::Call makes them (the same look-up of the name for every event, the same errors),
// without a box per buffer that outlives its call:
//
// The script gets a box that refers to the event's buffer during the call only. When the call
// returns, the box is pointed at a closed buffer of the Lua state's own, so a script that kept it
// finds it closed, and the event's buffer, no longer referred to from Lua, can be reused for a
// later frame at once instead of once the collector has freed a box. The box then owns nothing
// and needs no finalizer. After a failing call the box keeps the buffer, open, as an owning box
// would.
#include "shell/net/NetEventQueue.h"

struct lua_State;

namespace lua {
class State;
}

class OnSocketCalls {
public:
    // Keeps what the calls share on the state's stack until destroyed.
    explicit OnSocketCalls(lua::State& state);
    ~OnSocketCalls();
    OnSocketCalls(const OnSocketCalls&) = delete;
    OnSocketCalls& operator=(const OnSocketCalls&) = delete;

    // Whether the calls go to this state (a handler may have replaced the host's state).
    bool Serves(const lua::State& state) const;
    // Leaves the stack alone when destroyed: the state is gone.
    void Abandon() { L_ = nullptr; }

    // Calls nothing when there is no such function; throws lua::Error when the script fails.
    void Call(const NetEvent& event);

private:
    lua::State* state_;
    lua_State* L_;
    int base_ = 0;
    bool fast_ = false;  // ByteBuffer is exported here: the shared values are on the stack
    void* closed_ = nullptr;  // the state's closed buffer
};
