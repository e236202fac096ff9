#pragma once
// Static operations for the scripts: managers by name and callbacks with data.
#include <string>
#include <string_view>

#include "lua/FunctionRef.h"
#include "lua/Value.h"

namespace orvel {
class Component;
}

class LuaHelper {
public:
    static orvel::Component* GetPanelManager();
    static orvel::Component* GetResManager();
    static orvel::Component* GetNetManager();
    static orvel::Component* GetSoundManager();
    // Calls `func` with `data` when given; then logs "OnCallLuaFunc length:>>" + the byte count.
    static void OnCallLuaFunc(const std::vector<uint8_t>& data, const lua::FunctionRef& func);
    // Logs "OnJsonCallback data:>>" + data + " lenght:>>" + its length; then calls `func` with `data`.
    static void OnJsonCallFunc(const std::string& data, const lua::FunctionRef& func);
};
