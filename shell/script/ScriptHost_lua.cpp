// Script glue of the script host: the framework bases, LuaManager, TimerManager, LuaHelper,
// LuaBehaviour and the call bridge of Util.
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "shell/core/AppFacade.h"
#include "shell/core/Base.h"
#include "shell/core/Manager.h"
#include "shell/core/ManagerName.h"
#include "shell/core/ThreadManager.h"
#include "shell/core/View.h"
#include "shell/script/LuaBehaviour.h"
#include "shell/script/LuaHelper.h"
#include "shell/script/LuaManager.h"
#include "shell/script/ScriptUtil.h"
#include "shell/script/TimerManager.h"
#include "shell/config/Util.h"

namespace {

// Calls the function at the dotted name at `nameIdx` with the values above `nameIdx`; returns
// an array of its results, or nil when no such function exists. Script errors reach the caller.
int CallByName(lua_State* L, int nameIdx) {
    size_t len = 0;
    const char* name = luaL_checklstring(L, nameIdx, &len);
    // The values above the name are its arguments: for luaManager:CallFunction("A.B", x, y) the
    // name is at 2 and the top is 4, so two arguments start at 3.
    return lua::CallByNameToArray(L, std::string_view(name, len), nameIdx + 1, lua_gettop(L) - nameIdx);
}

LuaManager* ScriptLuaManager() { return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); }

// LuaManager:CallFunction(name, ...)
int LuaManagerCallFunction(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    // Refuses a receiver that is no LuaManager, as when a dot call puts the name in slot 1. The
    // object serves only for this check: the function is looked up in L.
    if (!b || !b->Resolve() || !lua::CastBox(b, &lua::ClassOf<LuaManager>()))
        return luaL_error(L, "LuaManager.CallFunction: call it as luaManager:CallFunction(name, ...)");
    return CallByName(L, 2);
}

// Util.CallMethod(module, func, ...) and Util.CallMethod2(name, ...): none without a Lua manager.
int UtilCallMethod(lua_State* L) {
    if (!ScriptLuaManager()) return 0;
    size_t m = 0, f = 0;
    const char* module = luaL_checklstring(L, 1, &m);
    const char* func = luaL_checklstring(L, 2, &f);
    std::string name;
    name.reserve(m + f + 1);
    name.append(module, m).append(".").append(func, f);
    // Folds module and function into one name at slot 1: ("Game", "OnQuit", x) gets "Game.OnQuit"
    // pushed on top, lua_replace moves it over "OnQuit", and lua_remove drops "Game", leaving
    // ("Game.OnQuit", x) for CallByName.
    lua_pushlstring(L, name.data(), name.size());
    lua_replace(L, 2);
    lua_remove(L, 1);
    return CallByName(L, 1);
}

int UtilCallMethod2(lua_State* L) {
    if (!ScriptLuaManager()) return 0;
    return CallByName(L, 1);
}

// Util.Int/Long/Float take any value: numbers, numeric text, booleans; others are 0.
double AnyNumber(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER: return lua_tonumber(L, idx);
        case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? 1 : 0;
        case LUA_TSTRING: {
            const char* s = lua_tostring(L, idx);
            char* end = nullptr;
            double v = std::strtod(s, &end);
            while (end && (*end == ' ' || *end == '\t')) ++end;
            // Accepts only text used up by the number and trailing blanks: "12 " gives 12, while
            // "12px" stops at "p" and raises, as does empty text.
            if (end == s || (end && *end)) return luaL_error(L, "'%s' is not a number", s);
            return v;
        }
        default:
            // 64-bit integers that are no plain Lua numbers end up here; as a double they are
            // exact up to 2^53. Any other type, nil included, raises.
            if (lua::IsInteger64(L, idx)) return double(lua::ToInt64(L, idx));
            return luaL_error(L, "expected a number, got %s", luaL_typename(L, idx));
    }
}
int UtilInt(lua_State* L) {
    lua_pushnumber(L, ScriptUtil::Int(AnyNumber(L, 1)));
    return 1;
}
int UtilLong(lua_State* L) {
    // Kept out of AnyNumber because a double would lose low digits: 9007199254740993 would come
    // back as 9007199254740992.
    if (lua::IsInteger64(L, 1)) lua::PushInt64(L, lua::ToInt64(L, 1));
    else lua::PushInt64(L, ScriptUtil::Long(AnyNumber(L, 1)));
    return 1;
}
int UtilFloat(lua_State* L) {
    lua_pushnumber(L, ScriptUtil::Float(AnyNumber(L, 1)));
    return 1;
}

// Two names for the two overloads of ScriptUtil::Random, since a bare &ScriptUtil::Random would be
// ambiguous as a template argument. Both are registered as "Random".
int RandomInt(int a, int b) { return ScriptUtil::Random(a, b); }
double RandomFloat(double a, double b) { return ScriptUtil::Random(a, b); }

// ThreadManager:AddEvent({Key = ..., evParams = {...}}, function(data) ... end)
int ThreadAddEvent(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    auto* tm = b && b->Resolve() ? static_cast<ThreadManager*>(lua::CastBox(b, &lua::ClassOf<ThreadManager>())) : nullptr;
    if (!tm) return luaL_error(L, "ThreadManager.AddEvent: call it as threadManager:AddEvent(ev, func)");
    luaL_checktype(L, 2, LUA_TTABLE);
    ThreadEvent ev;
    lua_getfield(L, 2, "Key");
    if (const char* key = lua_tostring(L, -1)) ev.Key = key;
    lua_pop(L, 1);
    lua_getfield(L, 2, "evParams");
    if (lua_istable(L, -1)) {
        int n = int(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            // The exact type is tested, so {5, "5", true} stays a number, a string and a bool;
            // lua_tostring first would turn the 5 into text. Values of other types are left out,
            // and later ones move up.
            if (lua_type(L, -1) == LUA_TNUMBER) ev.evParams.emplace_back(lua_tonumber(L, -1));
            else if (lua_type(L, -1) == LUA_TBOOLEAN) ev.evParams.emplace_back(bool(lua_toboolean(L, -1)));
            else if (const char* s = lua_tostring(L, -1)) ev.evParams.emplace_back(std::string(s));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    lua::FunctionRef fn = lua::FunctionRef::FromStack(L, 3);
    // Carries the message out of the catch block, so that the Lua error is raised after the
    // exception has been handled.
    std::string error;
    try {
        tm->AddEvent(std::move(ev), [fn](const NotiData& data) {
            // The script gets text only: the pointer form of any_cast yields null for another type
            // instead of throwing, and param stays empty.
            std::string param;
            if (auto* s = std::any_cast<std::string>(&data.evParam)) param = *s;
            lua::Invoke(fn, {data.evName, param});
        });
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) return luaL_error(L, "ThreadManager.AddEvent: %s", error.c_str());
    return 0;
}

void LuaBehaviourAddClick(LuaBehaviour& b, orvel::GameObject* go, lua::FunctionRef fn) { b.AddClick(go, fn); }
void LuaBehaviourRemoveClick(LuaBehaviour& b, orvel::GameObject* go) { b.RemoveClick(go); }
void LuaBehaviourClearClick(LuaBehaviour& b) { b.ClearClick(); }

void InitStart(LuaManager& m) { m.InitStart(); }
lua::Values DoFile(LuaManager& m, const std::string& name) { return m.DoFile(name); }
void LuaGC(LuaManager& m) { m.LuaGC(); }
// Only books the closing: the calling script runs inside the state and may go on using it until
// the frame ends.
void Close(LuaManager& m) { m.CloseAtEndOfFrame(); }

std::shared_ptr<LuaHelper> NewLuaHelper() { return std::make_shared<LuaHelper>(); }

// LuaHelper.GetType(name): the exported class table of that full name, or nil.
int GetType(lua_State* L) {
    size_t n = 0;
    const char* name = luaL_checklstring(L, 1, &n);
    lua::PushGlobalByName(L, std::string_view(name, n));
    // Exported class tables carry a metatable, so a plain table without one counts as no type.
    // lua_getmetatable pushes only on success, which is why the pop below belongs to that path
    // alone.
    if (!lua_istable(L, -1) || !lua_getmetatable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pop(L, 1);
    return 1;
}

}  // namespace

// lua::Values -> Lua: each result pushed as itself (DoFile returns the file's results).
namespace lua {
// Stands before LuaExport_ScriptHost because a specialization must be declared before the first
// use that would instantiate the template, here the binding of DoFile.
template <>
struct Stack<Values> {
    // All results travel in one table counted from 1: a script returning 10 and "x" gives {10,
    // "x"}, one returning nothing an empty table. lua_rawseti pops each value, so the table is
    // back on top for the next.
    static void Push(lua_State* L, const Values& v) {
        lua_createtable(L, int(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].Push(L);
            lua_rawseti(L, -2, int(i + 1));
        }
    }
    // Matches no argument, so Values only passes from C++ to Lua.
    static bool Is(lua_State*, int, bool) { return false; }
    static Values Get(lua_State*, int) { return {}; }
    static std::string Expected() { return "values"; }
};
}  // namespace lua

// Bases are registered before the classes that name them: Base, then Manager and View, then their
// children; LuaManager::OnCreate has run the engine export by then. Raw functions read the Lua
// stack themselves, which variable arguments need; Method and Static bind by C++ signature.
void LuaExport_ScriptHost(lua_State* L) {
    lua::Class<Base>(L, "Base").Base<orvel::Component>().Register();
    lua::Class<Manager>(L, "Manager").Base<Base>().Register();
    lua::Class<View>(L, "View").Base<Base>().Register();
    lua::Class<ThreadManager>(L, "ThreadManager").Base<Manager>().Raw("AddEvent", ThreadAddEvent).Register();

    lua::Class<LuaManager>(L, "LuaManager")
        .Base<Manager>()
        .Method<&InitStart>("InitStart")
        .Method<&DoFile>("DoFile")
        .Raw("CallFunction", LuaManagerCallFunction)
        .Method<&LuaGC>("LuaGC")
        .Method<&Close>("Close")
        .Register();

    // The C++ member is delete_ because delete is a keyword; scripts see plain "delete".
    lua::Class<TimerInfo>(L, "TimerInfo")
        .Field<&TimerInfo::tick>("tick")
        .Field<&TimerInfo::stop>("stop")
        .Field<&TimerInfo::delete_>("delete")
        .Field<&TimerInfo::className>("className")
        .Register();
    lua::Class<TimerManager>(L, "TimerManager")
        .Base<Manager>()
        .Method<&TimerManager::StartTimer>("StartTimer")
        .Method<&TimerManager::StopTimer>("StopTimer")
        .Method<&TimerManager::AddTimerEvent>("AddTimerEvent")
        .Method<&TimerManager::RemoveTimerEvent>("RemoveTimerEvent")
        .Method<&TimerManager::StopTimerEvent>("StopTimerEvent")
        .Method<&TimerManager::ResumeTimerEvent>("ResumeTimerEvent")
        .Property<&TimerManager::Interval, &TimerManager::SetInterval>("Interval")
        .Register();

    lua::Class<LuaHelper>(L, "LuaHelper")
        .Static<&NewLuaHelper>("LuaHelper")
        .Raw("GetType", GetType)
        .Static<&LuaHelper::GetPanelManager>("GetPanelManager")
        .Static<&LuaHelper::GetResManager>("GetResManager")
        .Static<&LuaHelper::GetNetManager>("GetNetManager")
        .Static<&LuaHelper::GetSoundManager>("GetSoundManager")
        .Static<&LuaHelper::OnCallLuaFunc>("OnCallLuaFunc")
        .Static<&LuaHelper::OnJsonCallFunc>("OnJsonCallFunc")
        .Register();

    lua::Class<LuaBehaviour>(L, "LuaBehaviour")
        .Base<View>()
        .Method<&LuaBehaviourAddClick>("AddClick")
        .Method<&LuaBehaviourRemoveClick>("RemoveClick")
        .Method<&LuaBehaviourClearClick>("ClearClick")
        .Register();

    // One script table over two C++ classes, ScriptUtil and Util. Int, Long and Float are Raw so
    // that they see the value's original Lua type. Static properties read without a call:
    // Util.DataPath, but Util.AppContentPath().
    lua::Class<Util>(L, "Util")
        .Raw("Int", UtilInt)
        .Raw("Long", UtilLong)
        .Raw("Float", UtilFloat)
        .Static<&RandomInt>("Random")
        .Static<&RandomFloat>("Random")
        .Static<&ScriptUtil::Uid>("Uid")
        .Static<&ScriptUtil::GetTime>("GetTime")
        .Static<&ScriptUtil::Child>("Child")
        .Static<&ScriptUtil::Peer>("Peer")
        .Static<&ScriptUtil::ClearChild>("ClearChild")
        .Static<&ScriptUtil::ClearMemory>("ClearMemory")
        .Static<&ScriptUtil::GetRelativePath>("GetRelativePath")
        .Static<&ScriptUtil::Log>("Log")
        .Static<&ScriptUtil::LogWarning>("LogWarning")
        .Static<&ScriptUtil::LogError>("LogError")
        .Static<&ScriptUtil::CheckRuntimeFile>("CheckRuntimeFile")
        .Static<&ScriptUtil::CheckEnvironment>("CheckEnvironment")
        .Raw("CallMethod", UtilCallMethod)
        .Raw("CallMethod2", UtilCallMethod2)
        .StaticProperty<&Util::DataPath>("DataPath")
        .Static<&Util::AppContentPath>("AppContentPath")
        .Static<&Util::md5file>("md5file")
        .Static<&Util::md5>("md5")
        .Static<&Util::CheckFileMd5>("CheckFileMd5")
        .Static<&Util::CacheFileMd5>("CacheFileMd5")
        .Static<&Util::GetFileText>("GetFileText")
        .StaticProperty<&Util::NetAvailable>("NetAvailable")
        .StaticProperty<&Util::IsWifi>("IsWifi")
        .Register();
}
