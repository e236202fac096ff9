/*
 * Gives scripts four managers, looked up by name in AppFacade on each call and returned as plain
 * components, and hands bytes or text to a script function while logging the size.
 */
#include "shell/script/LuaHelper.h"

#include "lua/State.h"
#include "orvel/Log.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/core/Manager.h"

orvel::Component* LuaHelper::GetPanelManager() { return AppFacade::Instance().GetManager<orvel::Component>(ManagerName::Panel); }
orvel::Component* LuaHelper::GetResManager() { return AppFacade::Instance().GetManager<orvel::Component>(ManagerName::Resource); }
orvel::Component* LuaHelper::GetNetManager() { return AppFacade::Instance().GetManager<orvel::Component>(ManagerName::Network); }
orvel::Component* LuaHelper::GetSoundManager() { return AppFacade::Instance().GetManager<orvel::Component>(ManagerName::Sound); }

void LuaHelper::OnCallLuaFunc(const std::vector<uint8_t>& data, const lua::FunctionRef& func) {
    if (func.IsValid()) {
        // A shared copy, so the argument does not depend on the caller's `data`.
        auto bytes = std::make_shared<std::vector<uint8_t>>(data);
        lua::Invoke(func, {bytes});
    }
    orvel::Log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const lua::FunctionRef& func) {
    // Logged before the call, so the data is in the log even when the function raises an error;
    // the length counts bytes, not characters.
    orvel::Log::Warning("OnJsonCallback data:>>" + data + " lenght:>>" + std::to_string(data.size()));
    if (func.IsValid()) lua::Invoke(func, {data});
}
