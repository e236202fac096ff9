#pragma once
// The platform classes' way out to the scripts. The script host points it at its call bridge
// when the Lua manager is created; until then (and in apps without scripts) calls are skipped.
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "lua/Value.h"

struct PlatformHooks {
    // Calls the global script function by dotted name; a missing function is skipped.
    std::function<void(std::string_view function, std::span<const lua::Arg> args)> callScript;

    // This app's hooks.
    static PlatformHooks& Get();
    static void CallScript(std::string_view function, std::initializer_list<lua::Arg> args = {});
};
