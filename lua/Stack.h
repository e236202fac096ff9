#pragma once
// Value conversion between C++ and the Lua stack, and the boxes that carry C++ objects in Lua.
// This header brings in the Lua headers: include it only from glue files (*_lua.cpp) and lua/.
//
// Conversions (docs/lua-binding.md has the full table):
//   bool, integers, floats, enums      <-> boolean / number (64-bit integers: see Int64 below)
//   std::string, string_view, char*    <-> string (byte-safe)
//   std::vector<uint8_t> (ByteArray)   <-> the ByteArray object (a Lua string is accepted too)
//   orvel::Vector2/3/4, Color, Quaternion <-> tables {x,y,z[,w]} / {r,g,b,a} with the class metatable
//   engine objects (orvel::Object and derived, Transform) <-> weak handles, nil for null
//   std::shared_ptr<T>, registered value classes <-> owning boxes
//   std::vector<T>, std::map<std::string, T> <-> tables;  std::optional<T> <-> T or nil
//   lua::FunctionRef                   <-> function (nil for an empty ref)
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "lua/FunctionRef.h"
#include "lua/Value.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {
class Transform;
class Component;
}  // namespace orvel

namespace lua {

constexpr int kTypeCData = 10;  // lua_type() of a LuaJIT FFI value

// Static description of an exported C++ class. One per C++ type (type metadata, not app state).
// Registry key of the metatable of T's boxes.
template <class T>
void* MetatableKey() {
    return &ClassOf<T>();
}

// A C++ object in Lua (the payload of a full userdata). `seal` ties the payload to its own
// address, so a box is recognised without a metatable look-up and cannot be forged by the
// contents of other libraries' userdata.
struct Box {
    static constexpr uintptr_t kSeal = uintptr_t(0x6f7276656c626f78ull);
    uintptr_t seal = 0;
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;
    // Weak handle: `ptr` is usable only while `anchor` is alive under `id`.
    const orvel::Object* anchor = nullptr;
    orvel::ObjectId id;
    std::shared_ptr<void> owner;  // owning boxes keep their object alive

    void* Resolve() const {
        if (anchor && orvel::Object::Find(id) != anchor) return nullptr;
        return ptr;
    }
    // An owning box's object, once it is known; and letting go of it, after which the box shows
    // `placeholder` (a closed stand-in) instead.
    void Hold(void* object, std::shared_ptr<void> keep) {
        ptr = object;
        owner = std::move(keep);
    }
    void Drop(void* placeholder = nullptr) {
        ptr = placeholder;
        owner.reset();
    }
};

// Every box is made here: a new, sealed, empty box of class `cls` on top of the stack, with the
// metatable at stack index `metatable`. PushBox uses it; so do hot paths that hand boxes out with a
// metatable of their own, and fill them (Hold) once what they hold is known.
inline Box* NewBox(lua_State* L, const ClassInfo* cls, int metatable) {
    metatable = metatable < 0 && metatable > LUA_REGISTRYINDEX ? lua_gettop(L) + metatable + 1 : metatable;
    auto* b = new (lua_newuserdata(L, sizeof(Box))) Box;
    b->seal = Box::kSeal ^ reinterpret_cast<uintptr_t>(b);
    b->cls = cls;
    lua_pushvalue(L, metatable);
    lua_setmetatable(L, -2);
    return b;
}

// The box at `idx`, or null if the value is not one of ours.
inline Box* ToBox(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    auto* b = static_cast<Box*>(lua_touserdata(L, idx));
    if (lua_objlen(L, idx) != sizeof(Box) || b->seal != (Box::kSeal ^ reinterpret_cast<uintptr_t>(b))) return nullptr;
    return b;
}
// `box`'s pointer converted to class `target` (walking the bases); null if not such a class.
void* CastBox(const Box* box, const ClassInfo* target);
// Pushes the value `ptr` (of class `cls`) as a box; weak when `anchor` is set, owning when
// `owner` is set. Weak boxes of one object are shared, so identity holds across pushes.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, const orvel::Object* anchor,
             std::shared_ptr<void> owner);
// The exported class of an object's dynamic type (its registered base classes for unexported
// ones); `fallback` when none is exported in this state.
const ClassInfo* DynamicClass(lua_State* L, const std::type_info& type, const ClassInfo* fallback);

// Pushes a metatable of the engine's value types (Vector2/3/4, Color, Quaternion) kept in the
// registry; the start-up scripts fill them with methods.
enum class ValueType { Vector2, Vector3, Vector4, Color, Quaternion };
void PushValueMetatable(lua_State* L, ValueType type);

// 64-bit integers: exact in a Lua number up to 2^53; larger magnitudes travel as LuaJIT int64
// (uint64) values. Both forms, and decimal strings, are accepted as input.
void PushInt64(lua_State* L, int64_t v);
void PushUInt64(lua_State* L, uint64_t v);
bool IsInteger64(lua_State* L, int idx);
int64_t ToInt64(lua_State* L, int idx);
uint64_t ToUInt64(lua_State* L, int idx);

// Names of Lua types for messages ("number", "GameObject", "destroyed GameObject").
std::string TypeName(lua_State* L, int idx);

// ---------------------------------------------------------------------------------------------
// Stack<T>: Push(L, v), Is(L, idx, exact) and Get(L, idx). `Is` with exact=true is the strict
// test used first in overload selection; exact=false is the looser one a lone function accepts.
// Get() is called only after Is() passed. Expected() names the script type for messages.

template <class T, class = void>
struct Stack;

// Registered classes by value: an owning box holding a copy.
template <class T, class>
struct Stack {
    static constexpr bool kBoxed = true;
    static void Push(lua_State* L, const T& v) {
        auto copy = std::make_shared<T>(v);
        void* p = copy.get();
        PushBox(L, &ClassOf<T>(), p, nullptr, std::move(copy));
    }
    static bool Is(lua_State* L, int idx, bool) {
        Box* b = ToBox(L, idx);
        return b && b->Resolve() && CastBox(b, &ClassOf<T>());
    }
    static T Get(lua_State* L, int idx) { return *static_cast<T*>(CastBox(ToBox(L, idx), &ClassOf<T>())); }
    static std::string Expected() { return ClassOf<T>().name ? ClassOf<T>().name : "object"; }
};

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Is(lua_State* L, int idx, bool exact) {
        return lua_type(L, idx) == LUA_TBOOLEAN || (!exact && lua_isnoneornil(L, idx));
    }
    static bool Get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
    static std::string Expected() { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) < 8)>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(v)); }
    static bool Is(lua_State* L, int idx, bool exact) {
        if (lua_type(L, idx) != LUA_TNUMBER) return false;
        if (!exact) return true;
        lua_Number n = lua_tonumber(L, idx);
        return n == std::floor(n);
    }
    static T Get(lua_State* L, int idx) {
        lua_Number n = lua_tonumber(L, idx);
        // Out-of-range and NaN inputs saturate rather than invoking undefined conversions.
        if (!(n == n)) return 0;
        if (n <= lua_Number(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        if (n >= lua_Number(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return T(n);
    }
    static std::string Expected() { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && (sizeof(T) == 8)>> {
    static void Push(lua_State* L, T v) {
        if constexpr (std::is_signed_v<T>) PushInt64(L, v);
        else PushUInt64(L, v);
    }
    static bool Is(lua_State* L, int idx, bool exact) {
        if (lua_type(L, idx) == LUA_TNUMBER) {
            if (!exact) return true;
            lua_Number n = lua_tonumber(L, idx);
            return n == std::floor(n);
        }
        return IsInteger64(L, idx);
    }
    static T Get(lua_State* L, int idx) {
        if constexpr (std::is_signed_v<T>) return ToInt64(L, idx);
        else return ToUInt64(L, idx);
    }
    static std::string Expected() { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(v)); }
    static bool Is(lua_State* L, int idx, bool) { return lua_type(L, idx) == LUA_TNUMBER; }
    static T Get(lua_State* L, int idx) { return T(lua_tonumber(L, idx)); }
    static std::string Expected() { return "number"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(U(v))); }
    static bool Is(lua_State* L, int idx, bool exact) { return Stack<U>::Is(L, idx, exact); }
    static T Get(lua_State* L, int idx) { return T(Stack<U>::Get(L, idx)); }
    static std::string Expected() { return "integer"; }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int idx, bool exact) {
        int t = lua_type(L, idx);
        return t == LUA_TSTRING || (!exact && t == LUA_TNUMBER);
    }
    static std::string Get(lua_State* L, int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    static std::string Expected() { return "string"; }
};

// Views point into the Lua string, valid while it stays on the stack (the call's arguments).
template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int idx, bool exact) { return Stack<std::string>::Is(L, idx, exact); }
    static std::string_view Get(lua_State* L, int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string_view(s, n);
    }
    static std::string Expected() { return "string"; }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
    static bool Is(lua_State* L, int idx, bool exact) { return Stack<std::string>::Is(L, idx, exact); }
    static const char* Get(lua_State* L, int idx) { return lua_tostring(L, idx); }
    static std::string Expected() { return "string"; }
};

// Byte arrays: the ByteArray object (an owning box of std::vector<uint8_t>).
using ByteArray = std::vector<uint8_t>;
template <>
struct Stack<ByteArray> {
    static void Push(lua_State* L, const ByteArray& v) {
        auto copy = std::make_shared<ByteArray>(v);
        void* p = copy.get();
        PushBox(L, &ClassOf<ByteArray>(), p, nullptr, std::move(copy));
    }
    static bool Is(lua_State* L, int idx, bool exact) {
        if (lua_type(L, idx) == LUA_TSTRING) return true;
        Box* b = ToBox(L, idx);
        return b && CastBox(b, &ClassOf<ByteArray>());
    }
    static ByteArray Get(lua_State* L, int idx) {
        if (lua_type(L, idx) == LUA_TSTRING) {
            size_t n = 0;
            auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, idx, &n));
            return ByteArray(s, s + n);
        }
        return *static_cast<ByteArray*>(CastBox(ToBox(L, idx), &ClassOf<ByteArray>()));
    }
    static std::string Expected() { return "ByteArray or string"; }
};

// Engine value types as tables with their class metatable.
namespace detail {
inline bool NumberField(lua_State* L, int idx, const char* key, float& out) {
    lua_getfield(L, idx, key);
    bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok) out = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return ok;
}
inline void SetNumber(lua_State* L, const char* key, float v) {
    lua_pushnumber(L, v);
    lua_setfield(L, -2, key);
}
template <int N>
bool IsVector(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    static const char* keys[] = {"x", "y", "z", "w"};
    float v;
    for (int i = 0; i < N; ++i)
        if (!NumberField(L, idx, keys[i], v)) return false;
    return true;
}
}  // namespace detail

template <>
struct Stack<orvel::Vector2> {
    static void Push(lua_State* L, const orvel::Vector2& v) {
        lua_createtable(L, 0, 2);
        detail::SetNumber(L, "x", v.x);
        detail::SetNumber(L, "y", v.y);
        PushValueMetatable(L, ValueType::Vector2);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int idx, bool) { return detail::IsVector<2>(L, idx); }
    static orvel::Vector2 Get(lua_State* L, int idx) {
        orvel::Vector2 v(0);
        detail::NumberField(L, idx, "x", v.x);
        detail::NumberField(L, idx, "y", v.y);
        return v;
    }
    static std::string Expected() { return "Vector2"; }
};

template <>
struct Stack<orvel::Vector3> {
    static void Push(lua_State* L, const orvel::Vector3& v) {
        lua_createtable(L, 0, 3);
        detail::SetNumber(L, "x", v.x);
        detail::SetNumber(L, "y", v.y);
        detail::SetNumber(L, "z", v.z);
        PushValueMetatable(L, ValueType::Vector3);
        lua_setmetatable(L, -2);
    }
    // A Vector2 is accepted where a Vector3 is expected (z = 0) by the loose test.
    static bool Is(lua_State* L, int idx, bool exact) {
        return exact ? detail::IsVector<3>(L, idx) : detail::IsVector<2>(L, idx);
    }
    static orvel::Vector3 Get(lua_State* L, int idx) {
        orvel::Vector3 v(0);
        detail::NumberField(L, idx, "x", v.x);
        detail::NumberField(L, idx, "y", v.y);
        detail::NumberField(L, idx, "z", v.z);
        return v;
    }
    static std::string Expected() { return "Vector3"; }
};

template <>
struct Stack<orvel::Vector4> {
    static void Push(lua_State* L, const orvel::Vector4& v) {
        lua_createtable(L, 0, 4);
        detail::SetNumber(L, "x", v.x);
        detail::SetNumber(L, "y", v.y);
        detail::SetNumber(L, "z", v.z);
        detail::SetNumber(L, "w", v.w);
        PushValueMetatable(L, ValueType::Vector4);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int idx, bool) { return detail::IsVector<4>(L, idx); }
    static orvel::Vector4 Get(lua_State* L, int idx) {
        orvel::Vector4 v(0);
        detail::NumberField(L, idx, "x", v.x);
        detail::NumberField(L, idx, "y", v.y);
        detail::NumberField(L, idx, "z", v.z);
        detail::NumberField(L, idx, "w", v.w);
        return v;
    }
    static std::string Expected() { return "Vector4"; }
};

template <>
struct Stack<orvel::Quaternion> {
    static void Push(lua_State* L, const orvel::Quaternion& q) {
        lua_createtable(L, 0, 4);
        detail::SetNumber(L, "x", q.x);
        detail::SetNumber(L, "y", q.y);
        detail::SetNumber(L, "z", q.z);
        detail::SetNumber(L, "w", q.w);
        PushValueMetatable(L, ValueType::Quaternion);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int idx, bool) { return detail::IsVector<4>(L, idx); }
    static orvel::Quaternion Get(lua_State* L, int idx) {
        orvel::Quaternion q(1, 0, 0, 0);
        detail::NumberField(L, idx, "x", q.x);
        detail::NumberField(L, idx, "y", q.y);
        detail::NumberField(L, idx, "z", q.z);
        detail::NumberField(L, idx, "w", q.w);
        return q;
    }
    static std::string Expected() { return "Quaternion"; }
};

template <>
struct Stack<orvel::Color> {
    static void Push(lua_State* L, const orvel::Color& c) {
        lua_createtable(L, 0, 4);
        detail::SetNumber(L, "r", c.r);
        detail::SetNumber(L, "g", c.g);
        detail::SetNumber(L, "b", c.b);
        detail::SetNumber(L, "a", c.a);
        PushValueMetatable(L, ValueType::Color);
        lua_setmetatable(L, -2);
    }
    static bool Is(lua_State* L, int idx, bool) {
        if (lua_type(L, idx) != LUA_TTABLE) return false;
        float v;
        return detail::NumberField(L, idx, "r", v) && detail::NumberField(L, idx, "g", v) &&
               detail::NumberField(L, idx, "b", v);
    }
    static orvel::Color Get(lua_State* L, int idx) {
        orvel::Color c;
        detail::NumberField(L, idx, "r", c.r);
        detail::NumberField(L, idx, "g", c.g);
        detail::NumberField(L, idx, "b", c.b);
        detail::NumberField(L, idx, "a", c.a);
        return c;
    }
    static std::string Expected() { return "Color"; }
};

// Functions handed over by scripts.
template <>
struct Stack<FunctionRef> {
    static void Push(lua_State* L, const FunctionRef& f) { f.Push(L); }
    static bool Is(lua_State* L, int idx, bool exact) {
        return lua_type(L, idx) == LUA_TFUNCTION || (!exact && lua_isnoneornil(L, idx));
    }
    static FunctionRef Get(lua_State* L, int idx) { return FunctionRef::FromStack(L, idx); }
    static std::string Expected() { return "function"; }
};

// Pointers to registered classes: engine objects travel as weak handles.
namespace detail {
const orvel::Object* AnchorOfTransform(const orvel::Transform* t);
template <class T>
const orvel::Object* AnchorOf(T* p) {
    if constexpr (std::is_base_of_v<orvel::Object, T>) return p;
    else if constexpr (std::is_same_v<T, orvel::Transform>) return AnchorOfTransform(p);
    else return nullptr;
}
}  // namespace detail

template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, T* p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        U* q = const_cast<U*>(p);
        if constexpr (std::is_polymorphic_v<U> && std::is_base_of_v<orvel::Object, U>) {
            // Pushed as the most derived exported class, so scripts see its own members.
            const ClassInfo* cls = DynamicClass(L, typeid(*q), &ClassOf<U>());
            if (cls != &ClassOf<U>() && cls->fromObject) {
                PushBox(L, cls, cls->fromObject(q), q, nullptr);
                return;
            }
        }
        PushBox(L, &ClassOf<U>(), q, detail::AnchorOf(q), nullptr);
    }
    static bool Is(lua_State* L, int idx, bool) {
        if (lua_isnoneornil(L, idx)) return true;
        Box* b = ToBox(L, idx);
        return b && CastBox(b, &ClassOf<U>());
    }
    // Null for nil and for destroyed handles (a destroyed `self` is rejected before the call).
    static T* Get(lua_State* L, int idx) {
        Box* b = ToBox(L, idx);
        if (!b || !b->Resolve()) return nullptr;
        return static_cast<T*>(CastBox(b, &ClassOf<U>()));
    }
    static std::string Expected() { return ClassOf<U>().name ? ClassOf<U>().name : "object"; }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        using U = std::remove_const_t<T>;
        U* raw = const_cast<U*>(p.get());
        const ClassInfo* cls = &ClassOf<U>();
        void* ptr = raw;
        if constexpr (std::is_polymorphic_v<U> && std::is_base_of_v<orvel::Object, U>) {
            const ClassInfo* dyn = DynamicClass(L, typeid(*raw), cls);
            if (dyn != cls && dyn->fromObject) {
                cls = dyn;
                ptr = dyn->fromObject(raw);
            }
        }
        PushBox(L, cls, ptr, nullptr, std::const_pointer_cast<U>(p));
    }
    static bool Is(lua_State* L, int idx, bool exact) { return Stack<T*>::Is(L, idx, exact); }
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        Box* b = ToBox(L, idx);
        if (!b || !b->owner) return nullptr;
        return std::shared_ptr<T>(b->owner, static_cast<T*>(CastBox(b, &ClassOf<std::remove_const_t<T>>())));
    }
    static std::string Expected() { return Stack<T*>::Expected(); }
};

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) Stack<T>::Push(L, *v);
        else lua_pushnil(L);
    }
    static bool Is(lua_State* L, int idx, bool exact) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx, exact); }
    static std::optional<T> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Stack<T>::Get(L, idx);
    }
    static std::string Expected() { return Stack<T>::Expected() + " or nil"; }
};

template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, int(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            if constexpr (std::is_same_v<T, bool>) Stack<bool>::Push(L, bool(v[i]));
            else Stack<T>::Push(L, v[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
    }
    // The loose test accepts any table; elements are checked as they are read.
    static bool Is(lua_State* L, int idx, bool exact) {
        if (lua_type(L, idx) != LUA_TTABLE) return false;
        if (!exact) return true;
        int n = int(lua_objlen(L, idx));
        idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            bool ok = Stack<T>::Is(L, -1, true);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }
    static std::vector<T> Get(lua_State* L, int idx) {
        idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        std::vector<T> out;
        int n = int(lua_objlen(L, idx));
        out.reserve(n);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            if (Stack<T>::Is(L, -1, false)) out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static std::string Expected() { return "table of " + Stack<T>::Expected(); }
};

template <class T>
struct Stack<std::map<std::string, T>> {
    static void Push(lua_State* L, const std::map<std::string, T>& m) {
        lua_createtable(L, 0, int(m.size()));
        for (auto& [k, v] : m) {
            lua_pushlstring(L, k.data(), k.size());
            Stack<T>::Push(L, v);
            lua_rawset(L, -3);
        }
    }
    static bool Is(lua_State* L, int idx, bool) { return lua_type(L, idx) == LUA_TTABLE; }
    static std::map<std::string, T> Get(lua_State* L, int idx) {
        idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        std::map<std::string, T> out;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            if (lua_type(L, -2) == LUA_TSTRING && Stack<T>::Is(L, -1, false)) {
                size_t n;
                const char* k = lua_tolstring(L, -2, &n);
                out.emplace(std::string(k, n), Stack<T>::Get(L, -1));
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static std::string Expected() { return "table"; }
};

// Pushes each value in order; returns how many were pushed.
template <class... A>
int PushAll(lua_State* L, const A&... args) {
    (Stack<std::decay_t<A>>::Push(L, args), ...);
    return int(sizeof...(A));
}

template <class T>
void Push(lua_State* L, const T& v) {
    Stack<std::decay_t<T>>::Push(L, v);
}

}  // namespace lua
