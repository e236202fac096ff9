#pragma once
// Values crossing between the shell and scripts without the Lua headers: Arg (a call argument,
// non-owning, no allocation) and Value (a result, owning). ClassInfo describes exported classes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "lua/FunctionRef.h"
#include "orvel/Math.h"
#include "orvel/Object.h"

namespace orvel {
class Transform;
class GameObject;
}

namespace lua {

// Static description of an exported C++ class: one per C++ type (type metadata, not app state).
struct ClassInfo {
    const char* name = nullptr;               // script-visible name, set when registered
    const ClassInfo* base = nullptr;          // registered base class, if any
    void* (*toBase)(void*) = nullptr;         // pointer to this class -> pointer to `base`
    void* (*fromObject)(orvel::Object*) = nullptr;  // engine classes: checked downcast
    bool isComponent = false;                 // fields reachable through ComponentTypes
};

template <class T>
ClassInfo& ClassOf() {
    static ClassInfo info;
    return info;
}

class Value;

// One argument of a call into a script. Refers to the caller's data; valid during the call.
// Small and trivially built: calls by name take these on the caller's stack.
struct Arg {
    enum class Kind : uint8_t { Nil, Bool, Number, Int64, String, Object, Boxed, Vector2, Vector3, Function, Value };
    struct Str {
        const char* data;
        size_t size;
    };
    struct Obj {
        void* ptr;
        const ClassInfo* cls;
        orvel::Object* anchor;                 // weak handle of an engine object
        const std::type_info* dynamicType;     // polymorphic engine objects
    };

    Kind kind = Kind::Nil;
    union {
        bool b;
        double n;
        int64_t i;
        Str s;
        Obj obj;
        float v[3];
        const ValueRef* ref;
        const Value* value;
    };
    std::shared_ptr<void> owner;  // boxed values shared with the script

    Arg() : n(0) {}
    Arg(std::nullptr_t) : n(0) {}
    Arg(bool x) : kind(Kind::Bool), b(x) {}
    template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Arg(T x) {
        if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
            kind = Kind::Int64;
            i = int64_t(x);
        } else {
            kind = Kind::Number;
            n = double(x);
        }
    }
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    Arg(T x) : kind(Kind::Number), n(double(std::underlying_type_t<T>(x))) {}
    Arg(std::string_view x) : kind(Kind::String), s{x.data(), x.size()} {}
    Arg(const std::string& x) : kind(Kind::String), s{x.data(), x.size()} {}
    Arg(const char* x) : kind(x ? Kind::String : Kind::Nil), s{x, x ? std::char_traits<char>::length(x) : 0} {}
    Arg(const orvel::Vector2& x) : kind(Kind::Vector2), v{x.x, x.y, 0} {}
    Arg(const orvel::Vector3& x) : kind(Kind::Vector3), v{x.x, x.y, x.z} {}
    Arg(const FunctionRef& f) : kind(Kind::Function), ref(&f) {}
    Arg(const ValueRef& x) : kind(Kind::Function), ref(&x) {}  // any held value, pushed as it is
    Arg(const Value& x) : kind(Kind::Value), value(&x) {}
    // A registered class by pointer: engine objects become weak handles.
    template <class T, std::enable_if_t<std::is_class_v<T>, int> = 0>
    Arg(T* x) : n(0) {
        if (!x) return;
        kind = Kind::Object;
        using U = std::remove_const_t<T>;
        obj = Obj{const_cast<U*>(x), &ClassOf<U>(), nullptr, nullptr};
        if constexpr (std::is_base_of_v<orvel::Object, U>) {
            obj.anchor = const_cast<U*>(x);
            if constexpr (std::is_polymorphic_v<U>) obj.dynamicType = &typeid(*x);
        } else if constexpr (std::is_same_v<U, orvel::Transform>) {
            obj.anchor = TransformAnchor(x);
        }
    }
    // A shared object: the script's box shares ownership.
    template <class T>
    Arg(const std::shared_ptr<T>& x) : n(0) {
        if (!x) return;
        kind = Kind::Boxed;
        using U = std::remove_const_t<T>;
        obj = Obj{const_cast<U*>(x.get()), &ClassOf<U>(), nullptr, nullptr};
        owner = std::const_pointer_cast<U>(x);
    }

private:
    static orvel::Object* TransformAnchor(const orvel::Transform* t);
};

// A result returned by a script: nil, boolean, number, string, or any other value by reference.
class Value {
public:
    enum class Kind : uint8_t { Nil, Bool, Number, String, Other };

    Value() = default;
    static Value FromStack(lua_State* L, int idx);

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }
    bool toBool() const { return kind_ != Kind::Nil && !(kind_ == Kind::Bool && !b_); }
    double toNumber(double fallback = 0) const { return kind_ == Kind::Number ? n_ : fallback; }
    const std::string& toString() const { return s_; }  // empty unless a string
    const ValueRef& ref() const { return ref_; }        // tables, functions, objects
    void Push(lua_State* L) const;

private:
    Kind kind_ = Kind::Nil;
    bool b_ = false;
    double n_ = 0;
    std::string s_;
    ValueRef ref_;
};

using Values = std::vector<Value>;

}  // namespace lua
