#pragma once
// Script values held by C++: a registry reference that is released when the holder goes away.
// Holding one never keeps a closed state alive; once the state is closed the reference is empty.
// Light header (no Lua headers): shell classes hold these as members.
#include <memory>

struct lua_State;

namespace lua {

namespace detail {
// Shared by a state and every reference into it; `L` is cleared when the state closes.
struct StateAnchor {
    lua_State* L = nullptr;
};
}  // namespace detail

// Any Lua value kept alive in the registry.
class ValueRef {
public:
    ValueRef() = default;
    ValueRef(const ValueRef& other);
    ValueRef(ValueRef&& other) noexcept;
    ValueRef& operator=(const ValueRef& other);
    ValueRef& operator=(ValueRef&& other) noexcept;
    ~ValueRef();

    // The value at `idx` (nil makes an empty reference).
    static ValueRef FromStack(lua_State* L, int idx);

    // True while it holds a value and its state is open.
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    // Pushes the value (nil when empty or the state is closed) on L, a thread of its state.
    void Push(lua_State* L) const;
    // The main thread of its state, or null.
    lua_State* state() const;
    void Reset();

    bool operator==(const ValueRef& other) const;

protected:
    std::shared_ptr<detail::StateAnchor> anchor_;
    int ref_ = -2;  // LUA_NOREF
};

// A script function handed to the shell (click handlers, callbacks).
class FunctionRef : public ValueRef {
public:
    FunctionRef() = default;
    // The function at `idx`; any other value makes an empty reference.
    static FunctionRef FromStack(lua_State* L, int idx);
};

}  // namespace lua
