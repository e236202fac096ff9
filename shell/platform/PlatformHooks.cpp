/*
 * Sends a script call to the app's replacement hook if one is set, otherwise to ScriptUtil, with
 * the same name and arguments.
 */
#include "shell/platform/PlatformHooks.h"

#include "orvel/Engine.h"
#include "shell/script/ScriptUtil.h"

PlatformHooks& PlatformHooks::Get() { return orvel::Engine::Current().Statics<PlatformHooks>(); }

void PlatformHooks::CallScript(std::string_view function, std::initializer_list<lua::Arg> args) {
    // The span only views the caller's temporary list, so a hook that keeps arguments after
    // returning must copy them.
    std::span<const lua::Arg> span(args.begin(), args.size());
    auto& hooks = Get();
    if (hooks.callScript) hooks.callScript(function, span);
    else ScriptUtil::CallMethod2(function, span);
}
