// Script glue of the crash-reporting client. Script functions become the client's log
// callbacks and extra-data provider; a provider returns a table of strings by string keys.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/FunctionRef.h"
#include "lua/State.h"
#include "orvel/Engine.h"
#include "shell/platform/BugReportAgent.h"

namespace {

// The script callbacks by function, so that UnregisterLogCallback(f) finds the one of f.
struct ScriptCallbacks {
    // The pairs form a list, not a map by function: one script function may be registered several
    // times, and each registration has an id of its own.
    std::vector<std::pair<lua::FunctionRef, uint64_t>> callbacks;
};
// The list is looked up through the current engine at each call, so the glue keeps no global of
// its own.
ScriptCallbacks& Callbacks() { return orvel::Engine::Current().Statics<ScriptCallbacks>(); }

// A nil handler is ignored, so nothing reaches the client and no id is stored.
void RegisterLogCallback(lua::FunctionRef handler) {
    if (!handler) return;
    uint64_t id = BugReportAgent::RegisterLogCallback(
        [handler](const std::string& condition, const std::string& stackTrace, LogSeverity type) {
            // The severity crosses into the script as a plain number, comparable with the
            // LogSeverity table set up at the end of the export.
            lua::Invoke(handler, {condition, stackTrace, int(type)});
        });
    // The callback above holds its own copy of the handler, so this one can be moved into the
    // list.
    Callbacks().callbacks.emplace_back(std::move(handler), id);
}

// Drops every registration of the function: one registered twice has two ids, and both are
// unregistered. An unknown function changes nothing.
void UnregisterLogCallback(lua::FunctionRef handler) {
    auto& list = Callbacks().callbacks;
    for (auto it = list.begin(); it != list.end();) {
        if (it->first == handler) {
            BugReportAgent::UnregisterLogCallback(it->second);
            // erase gives the iterator after the removed entry, so the loop advances by hand only
            // in the other branch.
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// The provider's table, by key (a Lua table has no order of its own).
CrashKeyValues CallProvider(const lua::FunctionRef& provider) {
    // A provider without a Lua state yields an empty table instead of a call.
    lua_State* L = provider.state();
    if (!L) return {};
    // Both ways out restore this height, so the call leaves the Lua stack as it found it, whatever
    // the provider returned.
    int top = lua_gettop(L);
    provider.Push(L);
    if (lua::ProtectedCall(L, 0, 1) != 0) {
        // The text is copied before the stack is reset, because Lua may free the string once it is
        // off the stack. An error value that is neither string nor number becomes "error".
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_settop(L, top);
        throw std::runtime_error(message);
    }
    CrashKeyValues out;
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            // lua_type is compared rather than lua_isstring, which also accepts numbers: a numeric
            // key has to be skipped, since converting it in place would confuse lua_next. Values
            // of other types, such as booleans, are left out.
            if (lua_type(L, -2) == LUA_TSTRING && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
                lua_pushvalue(L, -1);  // tostring of a number must not change the key in place
                out.emplace_back(lua_tostring(L, -3), lua_tostring(L, -1));
                lua_pop(L, 1);
            }
            // Only the value is popped; lua_next needs the key left on top to find the next entry.
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    std::sort(out.begin(), out.end());
    return out;
}

void SetLogCallbackExtrasHandler(lua::FunctionRef provider) {
    if (!provider) {
        BugReportAgent::SetLogCallbackExtrasHandler(nullptr);
        return;
    }
    BugReportAgent::SetLogCallbackExtrasHandler([provider] { return CallProvider(provider); });
}

void ReportWithTrace(const std::string& name, const std::string& message, const std::string& stackTrace) {
    BugReportAgent::ReportException(name, message, stackTrace);
}
// ReportException(err, message): a script error value with its context.
void ReportError(const std::string& error, const std::string& message) {
    // The error text goes in as the stack trace and so becomes the report's detail, while the
    // caller's context becomes its message.
    BugReportAgent::ReportException("LuaError", message, error);
}

// Clamped before the cast so that the enum stays within its named values: 9 becomes 6
// (LogException), -1 becomes 0 (Log).
void ConfigAutoReportLogLevel(int level) { BugReportAgent::ConfigAutoReportLogLevel(LogSeverity(std::clamp(level, 0, 6))); }

// DebugLog(tag, format, ...) and PrintLog(level, format, ...): the rest are the arguments.
std::vector<std::string> RestAsText(lua_State* L, int first) {
    std::vector<std::string> args;
    for (int i = first; i <= lua_gettop(L); ++i) {
        // The script's own tostring is used, so nil, booleans and tables with a __tostring
        // metamethod come out as a script would print them. Each round pops its result, which
        // keeps lua_gettop in the loop condition steady.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        args.emplace_back(s ? s : "");
        lua_pop(L, 1);
    }
    return args;
}

int DebugLog(lua_State* L) {
    std::string tag = luaL_checkstring(L, 1), format = luaL_checkstring(L, 2);
    BugReportAgent::DebugLog(tag, format, RestAsText(L, 3));
    return 0;
}

int PrintLog(lua_State* L) {
    int level = std::clamp(int(luaL_checkinteger(L, 1)), 0, 6);
    std::string format = luaL_checkstring(L, 2);
    BugReportAgent::PrintLog(LogSeverity(level), format, RestAsText(L, 3));
    return 0;
}

}  // namespace

void LuaExport_BugReportAgent(lua_State* L) {
    using B = BugReportAgent;
    // ReportException is bound twice under one name, with three strings or with two. DebugLog and
    // PrintLog are raw functions because they take any number of arguments.
    lua::Class<B>(L, "BugReportAgent")
        .New<>()
        .Static<&B::ConfigCrashReporter>("ConfigCrashReporter")
        .Static<&B::InitWithAppId>("InitWithAppId")
        .Static<&B::EnableExceptionHandler>("EnableExceptionHandler")
        .Static<&RegisterLogCallback>("RegisterLogCallback")
        .Static<&UnregisterLogCallback>("UnregisterLogCallback")
        .Static<&SetLogCallbackExtrasHandler>("SetLogCallbackExtrasHandler")
        .Static<&ReportWithTrace>("ReportException")
        .Static<&ReportError>("ReportException")
        .Static<&B::SetUserId>("SetUserId")
        .Static<&B::SetScene>("SetScene")
        .Static<&B::AddSceneData>("AddSceneData")
        .Static<&B::ConfigDebugMode>("ConfigDebugMode")
        .Static<&B::ConfigAutoQuitApplication>("ConfigAutoQuitApplication")
        .Static<&ConfigAutoReportLogLevel>("ConfigAutoReportLogLevel")
        .Static<&B::ConfigDefault>("ConfigDefault")
        .Raw("DebugLog", DebugLog)
        .Raw("PrintLog", PrintLog)
        .StaticProperty<&B::PluginVersion>("PluginVersion")
        .StaticProperty<&B::IsInitialized>("IsInitialized")
        .StaticProperty<&B::AutoQuitApplicationAfterReport>("AutoQuitApplicationAfterReport")
        .Register();

    // The severities, as the scripts pass them.
    lua_newtable(L);
    // The order must match the enum in BugReportAgent.h, as the index is the value: "LogError"
    // sits at 5.
    const char* names[] = {"Log", "LogDebug", "LogInfo", "LogWarning", "LogAssert", "LogError", "LogException"};
    for (int i = 0; i < 7; ++i) {
        lua_pushinteger(L, i);
        lua_setfield(L, -2, names[i]);
    }
    lua_setglobal(L, "LogSeverity");
}
