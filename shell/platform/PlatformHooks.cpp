#include "shell/platform/PlatformHooks.h"

#include "orvel/Engine.h"

PlatformHooks& PlatformHooks::Get() { return orvel::Engine::Current().Statics<PlatformHooks>(); }

void PlatformHooks::CallScript(std::string_view function, std::initializer_list<lua::Arg> args) {
    auto& hooks = Get();
    if (hooks.callScript) hooks.callScript(function, std::span<const lua::Arg>(args.begin(), args.size()));
}
