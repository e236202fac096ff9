// Script glue of the tween facility: Tween.Float / Tween.Vector3 (from, to, duration, onUpdate)
// make a running tween; its handle chains SetEase, SetDelay, SetLoops, SetTarget, OnComplete.
// Tween.Kill(target [, complete]) stops the tweens of a target. Script callbacks are function
// references; an error inside one is logged, and a failing onUpdate is not called again.
#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Log.h"
#include "orvel/Object.h"
#include "shell/script/ScriptTweens.h"
#include "tween/Ease.h"
#include "tween/Tween.h"

// The key of a script value: an engine object by its id (its tweens die with it), any other
// exported object by its address, a table or function by its identity.
tween::TargetKey TweenTargetKey(lua_State* L, int idx) {
    // Boxes are tested first, because the general test below would key a userdata by its own
    // address rather than by the id or object it stands for.
    if (lua::Box* b = lua::ToBox(L, idx)) {
        if (b->anchor) return tween::TargetKey(b->id);
        return tween::TargetKey(static_cast<const void*>(b->ptr));
    }
    if (lua_istable(L, idx) || lua_isfunction(L, idx) || lua_isuserdata(L, idx))
        return tween::TargetKey(lua_topointer(L, idx));
    // Nil, numbers, strings and booleans end here. SetTarget turns the empty key into a script
    // error, while KillTarget answers 0 for it.
    return {};
}

namespace {

bool Notify(const lua::FunctionRef& fn, const char* what, std::initializer_list<lua::Arg> args) {
    // The result tells Setter whether to go on calling the function; OnComplete drops it.
    try {
        lua::Invoke(fn, args);
        return true;
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("Tween ") + what + ": " + e.what());
        return false;
    }
}

template <class V>
std::function<void(V)> Setter(lua::FunctionRef onUpdate) {
    // Checked while the tween is being made, so the script gets the error from Tween.Float or
    // Tween.Vector3 itself and not on a later update.
    if (!onUpdate) throw std::invalid_argument("an onUpdate function is expected");
    // std::function copies its callable, so the flag is shared: a failure seen through one copy
    // silences the others too.
    auto failed = std::make_shared<bool>(false);
    return [onUpdate, failed](V v) {
        // The tween is not stopped by a failure here. If the third update throws, the fourth and
        // later ones skip the script call.
        if (!*failed && !Notify(onUpdate, "onUpdate", {v})) *failed = true;
    };
}

tween::Tween Float(float from, float to, double duration, lua::FunctionRef onUpdate) {
    // Setter runs before Between is entered, so a missing callback leaves no tween behind.
    return tween::Between(from, to, duration, Setter<float>(std::move(onUpdate)));
}
tween::Tween Vector3(orvel::Vector3 from, orvel::Vector3 to, double duration, lua::FunctionRef onUpdate) {
    return tween::Between(from, to, duration, Setter<orvel::Vector3>(std::move(onUpdate)));
}


// The number comes from the Tween.Ease table, which is filled below through the same
// EaseFromNumber, so names and numbers agree.
tween::Tween SetEase(tween::Tween& t, int ease) { return t.SetEase(tween::EaseFromNumber(ease)); }
tween::Tween SetDelay(tween::Tween& t, double seconds) { return t.SetDelay(seconds); }
tween::Tween SetLoops(tween::Tween& t, int loops) { return t.SetLoops(loops); }
// Registered as "SetLoops" beside the version above, so scripts may write SetLoops(4) or
// SetLoops(4, Tween.LoopType.Yoyo).
tween::Tween SetLoopsOfType(tween::Tween& t, int loops, int type) {
    return t.SetLoops(loops, tween::LoopTypeFromNumber(type));
}
tween::Tween OnComplete(tween::Tween& t, lua::FunctionRef fn) {
    return t.OnComplete([fn] { Notify(fn, "OnComplete", {}); });
}
void Kill(tween::Tween& t, bool complete) { t.Kill(complete); }
bool IsActive(tween::Tween& t) { return t.IsActive(); }

// t:SetTarget(target) -> t
int SetTarget(lua_State* L) {
    // Works on the raw stack because the target may be an object, a table or a function, which no
    // single C++ parameter type covers.
    lua::Box* b = lua::ToBox(L, 1);
    auto* t = b ? static_cast<tween::Tween*>(lua::CastBox(b, &lua::ClassOf<tween::Tween>())) : nullptr;
    if (!t) return luaL_error(L, "Tween.SetTarget: call it as tween:SetTarget(target)");
    tween::TargetKey key = TweenTargetKey(L, 2);
    if (key.empty())
        return luaL_error(L, "Tween.SetTarget: the target must be an object, table or function, got %s", luaL_typename(L, 2));
    t->SetTarget(key);
    // Dropping the target leaves the handle that was passed in on top, so the same handle is
    // returned for chaining.
    lua_settop(L, 1);
    return 1;
}

// Tween.Kill(target [, complete]) -> how many tweens were stopped
int KillTarget(lua_State* L) {
    tween::TargetKey key = TweenTargetKey(L, 1);
    // An absent second argument reads as false.
    bool complete = lua_toboolean(L, 2) != 0;
    int n = 0;
    std::string error;
    try {
        n = key.empty() ? 0 : tween::KillByTarget(key, complete);
    } catch (const std::exception& e) {
        // The message is carried out of the handler because luaL_error may leave by longjmp, which
        // must not happen while an exception is being handled.
        error = e.what();
    }
    if (!error.empty()) return luaL_error(L, "Tween.Kill: %s", error.c_str());
    lua_pushinteger(L, n);
    return 1;
}

}  // namespace

void LuaExport_Tween(lua_State* L) {
    lua::Class<tween::Tween>(L, "Tween.Tween")
        .Static<&Float>("Float")
        .Static<&Vector3>("Vector3")
        .Method<&SetEase>("SetEase")
        .Method<&SetDelay>("SetDelay")
        .Method<&SetLoops>("SetLoops")
        .Method<&SetLoopsOfType>("SetLoops")
        .Raw("SetTarget", SetTarget)
        .Method<&OnComplete>("OnComplete")
        .Method<&Kill>("Kill")
        .Property<&IsActive>("isActive")
        .Register();

    // Needs the tables that Register has just made. With a fetched value on top, Tween.Tween is at
    // -2 and Tween at -3, where setfield stores it.
    lua_getglobal(L, "Tween");
    lua_getfield(L, -1, "Tween");
    for (const char* name : {"Float", "Vector3"}) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
    // This Kill sits on the outer Tween table and takes a target; the class keeps its own Kill for
    // a single handle.
    lua_pushcfunction(L, KillTarget);
    lua_setfield(L, -2, "Kill");
    // Tween.Ease.OutQuad == 6, Tween.LoopType.Yoyo == 1
    lua_createtable(L, 0, tween::kEaseCount);
    for (int i = 0; i < tween::kEaseCount; ++i) {
        std::string name(tween::EaseName(tween::EaseFromNumber(i)));
        lua_pushinteger(L, i);
        lua_setfield(L, -2, name.c_str());
    }
    lua_setfield(L, -2, "Ease");
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, int(tween::LoopType::Restart));
    lua_setfield(L, -2, "Restart");
    lua_pushinteger(L, int(tween::LoopType::Yoyo));
    lua_setfield(L, -2, "Yoyo");
    lua_pushinteger(L, int(tween::LoopType::Incremental));
    lua_setfield(L, -2, "Incremental");
    lua_setfield(L, -2, "LoopType");
    lua_pop(L, 1);
}
