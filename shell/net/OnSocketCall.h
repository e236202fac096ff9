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
//
// CallAll makes the calls of a batch from a loop in script code: a small function per state
// that takes the events one by one from the queue (a C function that also closes the buffer of
// the call before) and calls the name caller of "Network.OnSocket" for each, so that an event
// costs a few byte codes and one C call instead of a sequence of C API calls and a lua_pcall.
// A failing call ends the loop and so the batch, at that event, as Dispatch does.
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
    // The calls of a whole batch (what `queue.Dispatch` with Call would do), made by a loop in
    // script code that takes the events one by one: no C call sequence per event. False, nothing
    // taken, when that loop is not available in this state: dispatch with Call then.
    bool CallAll(NetEventQueue& queue);

private:
    lua::State* state_;
    lua_State* L_;
    int base_ = 0;
    bool fast_ = false;  // ByteBuffer is exported here: the shared values are on the stack
    void* closed_ = nullptr;  // the state's closed buffer
};
