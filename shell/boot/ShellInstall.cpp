#include "shell/boot/ShellInstall.h"

#include "orvel/Engine.h"
#include "shell/boot/LaunchOptions.h"

LaunchOptions& LaunchOptions::Get() { return orvel::Engine::Current().Statics<LaunchOptions>(); }

void InstallShell(orvel::Engine& engine) {
    (void)engine;
}
