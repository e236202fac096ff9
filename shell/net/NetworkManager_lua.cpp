// Script glue of NetworkManager.
#include <lua.hpp>

#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "shell/net/ByteBuffer.h"
#include "shell/net/NetworkManager.h"
#include "shell/script/ScriptUtil.h"

namespace {

void OnInit(NetworkManager& m) { m.OnInit(); }
void Unload(NetworkManager& m) { m.Unload(); }
void SendConnect(NetworkManager& m) { m.SendConnect(); }
void SendClose(NetworkManager& m) { m.SendClose(); }
bool IsConnected(NetworkManager& m) { return m.IsConnected(); }
void SendMessage(NetworkManager& m, ByteBuffer& buffer) { m.SendMessage(buffer); }
void AddEvent(int id, std::shared_ptr<ByteBuffer> data) { NetworkManager::AddEvent(id, std::move(data)); }

// NetworkManager.CallMethod(func, ...) (or net:CallMethod(func, ...)): calls "Network." + func
// with the other arguments; returns an array of its results, or nil when it does not exist.
int CallMethod(lua_State* L) {
    int first = lua::ToBox(L, 1) ? 2 : 1;
    size_t n = 0;
    const char* func = luaL_checklstring(L, first, &n);
    std::string name = "Network." + std::string(func, n);
    int nargs = lua_gettop(L) - first;
    lua::PushGlobalByName(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    if (!lua_checkstack(L, nargs + 6)) return luaL_error(L, "stack overflow");
    int fn = lua_gettop(L);
    for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, first + i);
    lua_call(L, nargs, LUA_MULTRET);
    int nres = lua_gettop(L) - fn + 1;
    lua_createtable(L, nres, 0);
    for (int i = 0; i < nres; ++i) {
        lua_pushvalue(L, fn + i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

}  // namespace

void LuaExport_NetworkManager(lua_State* L) {
    lua::Class<NetworkManager>(L, "NetworkManager")
        .Base<Manager>()
        .Method<&OnInit>("OnInit")
        .Method<&Unload>("Unload")
        .Raw("CallMethod", CallMethod)
        .Static<&AddEvent>("AddEvent")
        .Method<&SendConnect>("SendConnect")
        .Method<&SendClose>("SendClose")
        .Method<&IsConnected>("IsConnected")
        .Method<&SendMessage>("SendMessage")
        .StaticProperty<&NetworkManager::totalCount>("totalCount")
        .StaticProperty<&NetworkManager::fiveSceoundPeak>("fiveSceoundPeak")
        .StaticProperty<&NetworkManager::processedCount>("processedCount")
        .StaticProperty<&NetworkManager::sendCount>("sendCount")
        .StaticProperty<&NetworkManager::framePeak>("framePeak");
}
