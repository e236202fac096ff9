#include "shell/boot/ShellInstall.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/boot/AppView.h"
#include "shell/boot/FirstScreen.h"
#include "shell/boot/LaunchOptions.h"
#include "shell/boot/Main.h"
#include "shell/boot/StaticRoot.h"
#include "tween/Tween.h"
#include "ui/Stage.h"
#include "shell/resources/ResourceTypes.h"

LaunchOptions& LaunchOptions::Get() { return orvel::Engine::Current().Statics<LaunchOptions>(); }

void InstallShell(orvel::Engine& engine) {
    ui::Install(engine);
    tween::Install(engine);

    FirstScreen::RegisterType();
    Main::RegisterType();
    StaticRoot::RegisterType();
    AppView::RegisterType();

    RegisterResourceTypes();
    // Only the Android build has a native side; elsewhere no Java call is ever made.
    if (engine.options().app.platform == orvel::RuntimePlatform::Android) orvel::native::InstallSimulatedDevice(engine);
}
