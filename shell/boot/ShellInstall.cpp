#include "shell/boot/ShellInstall.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/boot/LaunchOptions.h"

LaunchOptions& LaunchOptions::Get() { return orvel::Engine::Current().Statics<LaunchOptions>(); }

void InstallShell(orvel::Engine& engine) {
    // Only the Android build has a native side; elsewhere no Java call is ever made.
    if (engine.options().app.platform == orvel::RuntimePlatform::Android) orvel::native::InstallSimulatedDevice(engine);
}
