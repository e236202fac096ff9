/*
 * Keeps a per-thread chain of marks for running Lua states and turns the innermost one into a
 * one-line traceback. A RunningScript links itself in when built and restores the previous mark
 * when destroyed, so marks must end in reverse order. ScriptRunsIn walks the whole chain, while
 * RunningTraceback reads just the current state.
 */
#include "lua/RunningScript.h"

#include <lua.hpp>

#include <cstring>

#include "lua/StateData.h"

namespace lua {

namespace {

// Plain pointers: no constructor to run, so reading them in a signal handler is a load.
thread_local lua_State* t_running = nullptr;
thread_local RunningScript* t_chain = nullptr;  // the innermost mark, each pointing to the one before

struct Out {
    char* data;
    size_t capacity;
    size_t size = 0;
    void Add(const char* text) {
        // Keeps one byte for the terminator: capacity 8 holds 7 characters and the rest is cut.
        for (; text && *text && size + 1 < capacity; ++text) data[size++] = *text == '\n' ? ' ' : *text;
        data[size] = '\0';
    }
    void AddNumber(int value) {
        char digits[16];
        int n = 0;
        unsigned v = value < 0 ? 0u : unsigned(value);
        do {
            // Digits come out last first: 305 gives 5, 0, 3, then is copied backwards.
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 15);
        while (n && size + 1 < capacity) data[size++] = digits[--n];
        data[size] = '\0';
    }
};

}  // namespace

RunningScript::RunningScript(lua_State* L) : L_(L), previous_(t_chain) {
    t_chain = this;
    t_running = L;
}
RunningScript::~RunningScript() {
    t_chain = previous_;
    t_running = previous_ ? previous_->L_ : nullptr;
}

bool ScriptRunsIn(lua_State* L) {
    if (!L) return false;
    StateData* data = Data(L);
    // A coroutine has its own lua_State but shares its StateData, so comparing pointers alone
    // would miss it.
    for (RunningScript* mark = t_chain; mark; mark = mark->previous_)
        if (mark->L_ == L || (data && Data(mark->L_) == data)) return true;
    return false;
}

size_t RunningTraceback(char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    lua_State* L = t_running;
    if (!L) return 0;
    Out text{out, capacity};
    lua_Debug ar;
    for (int level = 0; level < 24 && lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sln", &ar)) break;
        if (text.size) text.Add(" < ");
        text.Add(ar.short_src);
        if (ar.currentline > 0) {
            text.Add(":");
            text.AddNumber(ar.currentline);
        }
        if (ar.name) {
            text.Add(" in function '");
            text.Add(ar.name);
            text.Add("'");
        } else if (ar.what && std::strcmp(ar.what, "main") == 0) {
            text.Add(" in the main chunk");
        }
    }
    return text.size;
}

}  // namespace lua
