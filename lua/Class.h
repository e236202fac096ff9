#pragma once
// Class export: one registration table per exported C++ type.
//
//   lua::Class<ByteBuffer>(L, "ByteBuffer")
//       .New<>()                                   // ByteBuffer.New()
//       .New<std::string>()                        // overloads chosen by argument types and count
//       .Method<&ByteBuffer::WriteInt>("WriteInt")
//       .Static<&ByteBuffer::Version>("Version")   // ByteBuffer.Version()
//       .Property<&ByteBuffer::Length>("Length")   // read-only: no setter given
//       .Field<&ByteBuffer::tag>("tag")            // read and write
//       .Constant("kMax", 4096)
//       .Register();                               // last: the class is there for scripts
//
// Methods take the object as their first Lua argument (obj:Method()), statics do not
// (Class.Static()); every member is reachable from the class table and from instances.
// A free function whose first parameter is T& or T* can be a method. A C++ exception thrown
// by a bound function is caught at the boundary and raised as a Lua error after the catch.
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lua/Stack.h"

namespace orvel {
class Component;
}

namespace lua {

namespace detail {

// A class's ClassInfo is type metadata shared by every Lua state of the process (many engines
// export the same classes, on their own threads): it is written once, under this lock, and a
// later export that finds the same value writes nothing.
std::mutex& ClassInfoMutex();
template <class V>
void SetOnce(V& field, V value) {
    if (field != value) field = value;
}

template <class F>
struct Fn;
template <class R, class... A>
struct Fn<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = void;
};
template <class R, class... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = C;
};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) noexcept> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const noexcept> : Fn<R (C::*)(A...)> {};

template <class D>
constexpr bool IsBoxed = requires { Stack<D>::kBoxed; };

enum class ArgStatus { Ok, Mismatch, Destroyed };

// How a parameter of type P is read: registered classes by reference come from boxes (never
// nil), everything else through Stack<>.
template <class P>
struct Param {
    using D = std::remove_cvref_t<P>;
    // Non-const references always refer to a boxed object (ByteArray& is the array itself).
    static constexpr bool kByRef = std::is_lvalue_reference_v<P> && std::is_class_v<D> &&
                                   (IsBoxed<D> || !std::is_const_v<std::remove_reference_t<P>>);
    static constexpr bool kPtr = std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>;

    static ArgStatus Check(lua_State* L, int idx, bool exact) {
        if constexpr (kByRef || kPtr) {
            Box* b = ToBox(L, idx);
            if (b && !b->Resolve()) return ArgStatus::Destroyed;
            if constexpr (kByRef) {
                if (!b || !CastBox(b, &ClassOf<D>())) return ArgStatus::Mismatch;
                return ArgStatus::Ok;
            }
        }
        return Stack<D>::Is(L, idx, exact) ? ArgStatus::Ok : ArgStatus::Mismatch;
    }
    static decltype(auto) Get(lua_State* L, int idx) {
        if constexpr (kByRef) return *static_cast<D*>(CastBox(ToBox(L, idx), &ClassOf<D>()));
        else return Stack<D>::Get(L, idx);
    }
    static std::string Expected() {
        if constexpr (kByRef) return ClassOf<D>().name ? ClassOf<D>().name : "object";
        else return Stack<D>::Expected();
    }
};

// Raises "bad argument" or "destroyed object" errors; never returns.
int RaiseArgError(lua_State* L, int stackIdx, int shownIdx, ArgStatus status, const std::string& expected);
int RaiseSelfError(lua_State* L, ArgStatus status, const char* className);
int RaiseWhere(lua_State* L);  // message on top; prefixes the script position and raises

template <class T>
ArgStatus CheckSelf(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (!b || !CastBox(b, &ClassOf<T>())) return ArgStatus::Mismatch;
    return b->Resolve() ? ArgStatus::Ok : ArgStatus::Destroyed;
}

template <class R>
int PushResult(lua_State* L, R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<D> && IsBoxed<D>) Stack<D*>::Push(L, &r);
    else Stack<D>::Push(L, r);
    return 1;
}

// The glue of one bound function F: argument checks, the call, the result.
template <auto F>
struct Bound {
    using S = Fn<decltype(F)>;
    using Args = typename S::Args;
    static constexpr bool kMember = !std::is_void_v<typename S::Self>;
    static constexpr int kFirst = kMember ? 2 : 1;
    static constexpr int kCount = int(std::tuple_size_v<Args>);

    // A free function whose first parameter is a boxed object by reference is a method in all
    // but name: its object is checked once and handed to the call, as a member's is.
    static constexpr bool kBoxFirst = [] {
        if constexpr (!kMember && kCount > 0) return Param<std::tuple_element_t<0, Args>>::kByRef;
        else return false;
    }();
    static constexpr int kSkip = kBoxFirst ? 1 : 0;  // parameters taken before CheckArgs and Invoke

    template <size_t... I>
    static int CheckArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] bool exact, std::index_sequence<I...>,
                         ArgStatus& status, [[maybe_unused]] int skip = 0) {
        int bad = 0;
        [[maybe_unused]] auto one = [&](int idx, ArgStatus st) {
            if (!bad && st != ArgStatus::Ok) {
                bad = idx;
                status = st;
            }
        };
        (one(kFirst + int(I), int(I) < skip ? ArgStatus::Ok
                                             : Param<std::tuple_element_t<I, Args>>::Check(L, kFirst + int(I), exact)),
         ...);
        return bad;
    }
    // 0 when the arguments fit; else the bad index. Exact: count must match too; `noExtra`:
    // no more arguments than parameters (overloads); a lone function ignores extra arguments.
    static int Match(lua_State* L, bool exact, ArgStatus& status, bool noExtra = false) {
        status = ArgStatus::Mismatch;
        int top = lua_gettop(L);
        if (exact && top != kFirst - 1 + kCount) return top + 1;
        if (noExtra && top > kFirst - 1 + kCount) return top;
        if constexpr (kMember) {
            if (ArgStatus st = CheckSelf<typename S::Self>(L); st != ArgStatus::Ok) {
                status = st;
                return 1;
            }
        }
        return CheckArgs(L, exact, std::make_index_sequence<kCount>{}, status);
    }
    static int MatchExact(lua_State* L) {
        ArgStatus st;
        return Match(L, true, st);
    }
    static int MatchLoose(lua_State* L) {
        ArgStatus st;
        return Match(L, false, st, true);
    }

    template <size_t... I>
    static int Invoke(lua_State* L, void* selfPtr, std::index_sequence<I...>) {
        using R = typename S::Ret;
        if constexpr (kMember) {
            auto* self = static_cast<typename S::Self*>(selfPtr);
            if constexpr (std::is_void_v<R>) {
                (self->*F)(Param<std::tuple_element_t<I, Args>>::Get(L, kFirst + int(I))...);
                return 0;
            } else {
                return PushResult<R>(L, (self->*F)(Param<std::tuple_element_t<I, Args>>::Get(L, kFirst + int(I))...));
            }
        } else if constexpr (kBoxFirst) {
            using D0 = typename Param<std::tuple_element_t<0, Args>>::D;
            auto& self = *static_cast<D0*>(selfPtr);
            if constexpr (std::is_void_v<R>) {
                F(self, Param<std::tuple_element_t<I + 1, Args>>::Get(L, kFirst + 1 + int(I))...);
                return 0;
            } else {
                return PushResult<R>(L, F(self, Param<std::tuple_element_t<I + 1, Args>>::Get(L, kFirst + 1 + int(I))...));
            }
        } else {
            if constexpr (std::is_void_v<R>) {
                F(Param<std::tuple_element_t<I, Args>>::Get(L, kFirst + int(I))...);
                return 0;
            } else {
                return PushResult<R>(L, F(Param<std::tuple_element_t<I, Args>>::Get(L, kFirst + int(I))...));
            }
        }
    }
    // Runs the call; a C++ exception leaves its message on the stack and returns -1.
    [[gnu::noinline]] static int Protected(lua_State* L, void* self) {
        try {
            return Invoke(L, self, std::make_index_sequence<kCount - kSkip>{});
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
            return -1;
        }
    }
    static int Thunk(lua_State* L) {
        ArgStatus st = ArgStatus::Mismatch;
        void* self = nullptr;
        if constexpr (kMember) {
            // The object is checked once and handed to the call.
            Box* b = ToBox(L, 1);
            self = CastBox(b, &ClassOf<typename S::Self>());
            if (!self || !b->Resolve()) return Fail(L, 1, self ? ArgStatus::Destroyed : ArgStatus::Mismatch);
            if (int bad = CheckArgs(L, false, std::make_index_sequence<kCount>{}, st)) return Fail(L, bad, st);
        } else if constexpr (kBoxFirst) {
            Box* b = ToBox(L, 1);
            if (b && !b->Resolve()) return Fail(L, 1, ArgStatus::Destroyed);
            self = CastBox(b, &ClassOf<typename Param<std::tuple_element_t<0, Args>>::D>());
            if (!self) return Fail(L, 1, ArgStatus::Mismatch);
            if (int bad = CheckArgs(L, false, std::make_index_sequence<kCount>{}, st, 1)) return Fail(L, bad, st);
        } else {
            if (int bad = CheckArgs(L, false, std::make_index_sequence<kCount>{}, st)) return Fail(L, bad, st);
        }
        int n = Protected(L, self);
        if (n < 0) return RaiseWhere(L);
        return n;
    }
    [[gnu::noinline]] static int Fail(lua_State* L, int bad, ArgStatus st) {
        if constexpr (kMember) {
            if (bad == 1) return RaiseSelfError(L, st, ClassOf<typename S::Self>().name);
        } else if constexpr (kCount > 0) {
            // A free function bound as a method has its object first.
            using P0 = Param<std::tuple_element_t<0, Args>>;
            if (bad == 1 && st == ArgStatus::Destroyed && P0::kByRef)
                return RaiseSelfError(L, st, ClassOf<typename P0::D>().name);
        }
        return RaiseArgError(L, bad, kMember ? bad - 1 : bad, st, ExpectedAt(bad));
    }
    static std::string ExpectedAt(int idx) {
        std::string out = "value";
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((kFirst + int(I) == idx ? (void)(out = Param<std::tuple_element_t<I, Args>>::Expected()) : (void)0), ...);
        }(std::make_index_sequence<kCount>{});
        return out;
    }
    static std::string Signature() {
        std::string out = "(";
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((out += (I ? ", " : "") + Param<std::tuple_element_t<I, Args>>::Expected()), ...);
        }(std::make_index_sequence<kCount>{});
        return out + ")";
    }
};

template <auto M>
struct FieldOf;
template <class C, class V, V C::*M>
struct FieldOf<M> {
    static V Get(C& c) { return c.*M; }
    static void Set(C& c, V v) { c.*M = std::move(v); }
};

template <class T, class... A>
auto Construct(A... args) {
    if constexpr (std::is_base_of_v<orvel::Object, T>) return static_cast<T*>(new T(std::move(args)...));
    else return std::make_shared<T>(std::move(args)...);
}

// One overload candidate.
struct Candidate {
    lua_CFunction call;
    int (*exact)(lua_State*);
    int (*loose)(lua_State*);
    std::string (*signature)();
};

// Builder side, out of line (lua/Class.cpp).
class ClassBuilder {
public:
    ClassBuilder(lua_State* L, ClassInfo& info, const char* dottedName);
    ~ClassBuilder();
    ClassBuilder(const ClassBuilder&) = delete;
    ClassBuilder& operator=(const ClassBuilder&) = delete;

    // Builds the metatables and places the class table under its name; once, last.
    void Register();

    void AddFunction(const char* name, const Candidate& c, bool onInstances);
    void AddGetter(const char* name, lua_CFunction getter, lua_CFunction setter);
    void AddStaticGetter(const char* name, lua_CFunction getter, lua_CFunction setter);
    void AddConstantOnTop(const char* name);  // pops the value
    void AddStaticGetterOnTop(const char* name, bool withSetter);  // pops [getter, setter]
    void AddMeta(const char* name, lua_CFunction f);
    void SetIndexer(lua_CFunction get, lua_CFunction set);
    void InheritFrom(const ClassInfo& base);
    void RegisterDynamicType(const std::type_info& type);
    lua_State* L() const { return L_; }

private:
    lua_State* L_;
    ClassInfo& info_;
    std::string name_;
    int base_;  // stack index of the first work table
    lua_CFunction indexGet_ = nullptr;
    lua_CFunction indexSet_ = nullptr;
    bool registered_ = false;
    std::vector<std::pair<std::string, std::pair<std::vector<Candidate>, bool>>> functions_;
};

}  // namespace detail

template <class T>
class Class {
public:
    // `dottedName`: "OrvelEngine.GameObject", "Pool.PoolManager", or a plain global "Util".
    Class(lua_State* L, const char* dottedName) : b_(L, Info(), dottedName) {
        if constexpr (std::is_polymorphic_v<T> && std::is_base_of_v<orvel::Object, T>) b_.RegisterDynamicType(typeid(T));
    }

    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>);
        ClassInfo& info = ClassOf<T>();
        {
            std::lock_guard lock(detail::ClassInfoMutex());
            detail::SetOnce<const ClassInfo*>(info.base, &ClassOf<B>());
            detail::SetOnce<void* (*)(void*)>(info.toBase, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        }
        b_.InheritFrom(ClassOf<B>());
        return *this;
    }

    // Class.New(args...) for these constructor arguments.
    template <class... A>
    Class& New() {
        return Add<&detail::Construct<T, A...>>("New", false);
    }
    // Class.New(...) through a factory returning T*, std::shared_ptr<T> or T.
    template <auto F>
    Class& NewWith() {
        return Add<F>("New", false);
    }
    template <auto F>
    Class& Method(const char* name) {
        return Add<F>(name, true);
    }
    template <auto F>
    Class& Static(const char* name) {
        return Add<F>(name, true);
    }
    // A function that reads its own arguments (variadic script calls).
    Class& Raw(const char* name, lua_CFunction f) {
        b_.AddFunction(name, detail::Candidate{f, nullptr, nullptr, nullptr}, true);
        return *this;
    }
    // Instance property: Getter is R (T::*)() const or R(*)(const T&); Setter void (T::*)(V) or
    // void(*)(T&, V); without a setter the property is read-only.
    template <auto Getter, auto Setter = nullptr>
    Class& Property(const char* name) {
        lua_CFunction set = nullptr;
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) set = &detail::Bound<Setter>::Thunk;
        b_.AddGetter(name, &detail::Bound<Getter>::Thunk, set);
        return *this;
    }
    template <auto Member>
    Class& Field(const char* name) {
        using A = detail::FieldOf<Member>;
        b_.AddGetter(name, &detail::Bound<&A::Get>::Thunk, &detail::Bound<&A::Set>::Thunk);
        return *this;
    }
    template <auto Member>
    Class& ReadOnlyField(const char* name) {
        using A = detail::FieldOf<Member>;
        b_.AddGetter(name, &detail::Bound<&A::Get>::Thunk, nullptr);
        return *this;
    }
    // Class-wide property: Getter R(*)(), Setter void(*)(V).
    template <auto Getter, auto Setter = nullptr>
    Class& StaticProperty(const char* name) {
        lua_CFunction set = nullptr;
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) set = &detail::Bound<Setter>::Thunk;
        b_.AddStaticGetter(name, &detail::Bound<Getter>::Thunk, set);
        return *this;
    }
    // Class-wide property from closures the caller pushed: getter, then setter when `withSetter`.
    Class& StaticPropertyFromStack(const char* name, bool withSetter) {
        b_.AddStaticGetterOnTop(name, withSetter);
        return *this;
    }
    lua_State* L() const { return b_.L(); }
    template <class V>
    Class& Constant(const char* name, const V& value) {
        Push(b_.L(), value);
        b_.AddConstantOnTop(name);
        return *this;
    }
    // An instance property read and written by functions that take their own arguments
    // (the object at 1, the new value at 2); without a setter it is read-only.
    Class& RawProperty(const char* name, lua_CFunction getter, lua_CFunction setter = nullptr) {
        b_.AddGetter(name, getter, setter);
        return *this;
    }
    // A metamethod ("__len", "__add", ...) bound like a method.
    template <auto F>
    Class& Meta(const char* name) {
        b_.AddMeta(name, &detail::Bound<F>::Thunk);
        return *this;
    }
    // obj[number] reads and writes.
    template <auto Get, auto Set = nullptr>
    Class& Indexer() {
        lua_CFunction set = nullptr;
        if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) set = &detail::Bound<Set>::Thunk;
        b_.SetIndexer(&detail::Bound<Get>::Thunk, set);
        return *this;
    }

    // Ends the chain: the class is there for scripts from now on.
    void Register() { b_.Register(); }

private:
    static ClassInfo& Info() {
        ClassInfo& info = ClassOf<T>();
        std::lock_guard lock(detail::ClassInfoMutex());
        if constexpr (std::is_base_of_v<orvel::Object, T> && std::is_polymorphic_v<T>)
            detail::SetOnce<void* (*)(orvel::Object*)>(info.fromObject, [](orvel::Object* o) -> void* { return dynamic_cast<T*>(o); });
        detail::SetOnce(info.isComponent, std::is_base_of_v<orvel::Component, T>);
        return info;
    }
    template <auto F>
    Class& Add(const char* name, bool onInstances) {
        using B = detail::Bound<F>;
        b_.AddFunction(name, detail::Candidate{&B::Thunk, &B::MatchExact, &B::MatchLoose, &B::Signature}, onInstances);
        return *this;
    }
    detail::ClassBuilder b_;
};

}  // namespace lua
