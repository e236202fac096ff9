// Script glue of the network manager: its operations, the class-wide AddEvent and the counters.
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/net/NetworkManager.h"
#include "shell/script/LuaManager.h"

namespace {

// networkManager:CallMethod(func, ...): the results of Network.<func>(...) as an array, or nil
// when there is no script host or no such function. Script errors reach the caller.
int CallMethod(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    if (!b || !b->Resolve() || !lua::CastBox(b, &lua::ClassOf<NetworkManager>()))
        return luaL_error(L, "NetworkManager.CallMethod: call it as networkManager:CallMethod(func, ...)");
    size_t len = 0;
    const char* func = luaL_checklstring(L, 2, &len);
    if (!AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua)) return 0;
    return lua::CallByNameToArray(L, "Network." + std::string(func, len), 3, lua_gettop(L) - 2);
}

void AddEvent(int _event, std::shared_ptr<ByteBuffer> data) { NetworkManager::AddEvent(_event, std::move(data)); }

}  // namespace

void LuaExport_NetworkManager(lua_State* L) {
    lua::Class<NetworkManager>(L, "NetworkManager")
        .Base<Manager>()
        .Method<&NetworkManager::OnInit>("OnInit")
        .Method<&NetworkManager::Unload>("Unload")
        .Raw("CallMethod", CallMethod)
        .Static<&AddEvent>("AddEvent")
        .Method<&NetworkManager::SendConnect>("SendConnect")
        .Method<&NetworkManager::SendClose>("SendClose")
        .Method<&NetworkManager::IsConnected>("IsConnected")
        .Method<&NetworkManager::SendMessage>("SendMessage")
        .StaticProperty<&NetworkManager::totalCount>("totalCount")
        .StaticProperty<&NetworkManager::fiveSceoundPeak>("fiveSceoundPeak")
        .StaticProperty<&NetworkManager::processedCount>("processedCount")
        .StaticProperty<&NetworkManager::sendCount>("sendCount")
        .StaticProperty<&NetworkManager::framePeak>("framePeak")
        .Register();
}
