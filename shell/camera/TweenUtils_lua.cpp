// TweenUtils: the scripts animate a number, a 2D or a 3D vector with the tween facility and get
// every step in a script function. Each tween owns a small closure record (the start value and
// the script function); the record, and with it the function reference, goes with the tween.
// A completion function set with OnComplete is released right after it ran.
#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/script/ScriptTweens.h"
#include "tween/Ease.h"
#include "tween/Tween.h"

namespace {

template <class V>
struct Closure {
    V start;
    lua::FunctionRef onUpdate;
};

void Logged(const char* what, const lua::FunctionRef& fn, std::initializer_list<lua::Arg> args) {
    try {
        lua::Invoke(fn, args);
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("TweenUtils.") + what + ": " + e.what());
    }
}

template <class V>
tween::Tween Make(const char* what, V start, V end, float duration, lua::FunctionRef onUpdate, bool catchErrors) {
    if (!onUpdate) throw std::invalid_argument(std::string("TweenUtils.") + what + ": OnUpdate must be a function");
    auto closure = std::make_shared<Closure<V>>(Closure<V>{start, std::move(onUpdate)});
    auto step = [closure, what, catchErrors](V v) {
        if (catchErrors) Logged(what, closure->onUpdate, {v});
        else lua::Invoke(closure->onUpdate, {v});  // the facility logs it and stops the tween
    };
    tween::Tween t = tween::Between(start, end, duration, step);
    // Until the scripts set their own, completion lets go of OnUpdate.
    t.OnComplete([closure] { closure->onUpdate.Reset(); });
    return t;
}

tween::Tween TweenFloat(float start, float end, float duration, lua::FunctionRef onUpdate) {
    return Make("TweenFloat", start, end, duration, std::move(onUpdate), true).SetEase(tween::Ease::Linear);
}
tween::Tween TweenVector2(orvel::Vector2 start, orvel::Vector2 end, float duration, lua::FunctionRef onUpdate) {
    return Make("TweenVector2", start, end, duration, std::move(onUpdate), true);
}
tween::Tween TweenVector3(orvel::Vector3 start, orvel::Vector3 end, float duration, lua::FunctionRef onUpdate) {
    return Make("TweenVector3", start, end, duration, std::move(onUpdate), false);
}

void SetEase(tween::Tween& t, int ease) { t.SetEase(tween::EaseFromNumber(ease)); }
void SetDelay(tween::Tween& t, float delay) { t.SetDelay(delay); }
void SetLoops(tween::Tween& t, int loops) { t.SetLoops(loops); }
void SetLoopsOfType(tween::Tween& t, int loops, int type) { t.SetLoops(loops, tween::LoopTypeFromNumber(type)); }

tween::Tween* TweenArg(lua_State* L, const char* what) {
    lua::Box* b = lua::ToBox(L, 1);
    auto* t = b ? static_cast<tween::Tween*>(lua::CastBox(b, &lua::ClassOf<tween::Tween>())) : nullptr;
    if (!t) luaL_error(L, "TweenUtils.%s: the first argument must be a tween, got %s", what, luaL_typename(L, 1));
    return t;
}

// OnComplete(tween, func [, self]): func() or func(self) once at the end, then both released.
int OnComplete(lua_State* L) {
    tween::Tween* t = TweenArg(L, "OnComplete");
    if (!lua_isfunction(L, 2))
        return luaL_error(L, "TweenUtils.OnComplete: func must be a function, got %s", luaL_typename(L, 2));
    lua::FunctionRef call;
    if (lua_gettop(L) >= 3) {
        // One function that holds both: releasing it releases func and self.
        static const char kBind[] = "local f, s = ... return function() return f(s) end";
        if (luaL_loadbuffer(L, kBind, sizeof kBind - 1, "=TweenUtils.OnComplete") != 0) return lua_error(L);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 1);
        call = lua::FunctionRef::FromStack(L, -1);
        lua_pop(L, 1);
    } else {
        call = lua::FunctionRef::FromStack(L, 2);
    }
    auto holder = std::make_shared<lua::FunctionRef>(std::move(call));
    t->OnComplete([holder] {
        lua::FunctionRef fn = std::move(*holder);
        holder->Reset();
        Logged("OnComplete", fn, {});
    });
    return 0;
}

int SetTarget(lua_State* L) {
    tween::Tween* t = TweenArg(L, "SetTarget");
    tween::TargetKey key = TweenTargetKey(L, 2);
    if (key.empty())
        return luaL_error(L, "TweenUtils.SetTarget: the target must be an object, table or function, got %s",
                          luaL_typename(L, 2));
    t->SetTarget(key);
    return 0;
}

// The static class; the tweens it makes are the Tween glue's handles (Tween.Tween).
struct TweenUtilsClass {};

}  // namespace

void LuaExport_TweenUtils(lua_State* L) {
    lua::Class<TweenUtilsClass>(L, "TweenUtils")
        .Static<&TweenFloat>("TweenFloat")
        .Static<&TweenVector2>("TweenVector2")
        .Static<&TweenVector3>("TweenVector3")
        .Static<&SetEase>("SetEase")
        .Raw("OnComplete", OnComplete)
        .Static<&SetDelay>("SetDelay")
        .Static<&SetLoops>("SetLoops")
        .Static<&SetLoopsOfType>("SetLoops")
        .Raw("SetTarget", SetTarget)
        .Register();
    // TweenUtils.TweenUtils: the class itself, for scripts that reach it as a member.
    lua_getglobal(L, "TweenUtils");
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "TweenUtils");
    lua_pop(L, 1);
}
