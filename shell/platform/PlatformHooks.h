#pragma once
// How the platform classes call the scripts, replaceable per app (tests record the calls).
// Unset, a call goes through the script call bridge, which skips it when there is no script
// state or no such function.
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "lua/Value.h"

struct PlatformHooks {
    std::function<void(std::string_view function, std::span<const lua::Arg> args)> callScript;

    // This app's hooks.
    static PlatformHooks& Get();
    static void CallScript(std::string_view function, std::initializer_list<lua::Arg> args = {});
};
