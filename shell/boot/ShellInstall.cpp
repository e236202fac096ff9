#include "shell/boot/ShellInstall.h"

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/boot/AppView.h"
#include "shell/boot/FirstScreen.h"
#include "shell/boot/LaunchOptions.h"
#include "shell/boot/Main.h"
#include "shell/boot/StaticRoot.h"
#include "shell/core/ManagerTypes.h"
#include "orvel/ComponentTypes.h"
#include "tween/Tween.h"
#include "ui/Stage.h"
#include "shell/platform/SdkProxyScript.h"
#include "shell/chat/ChatTypes.h"
#include "shell/resources/ResourceTypes.h"
#include "shell/script/ScriptTypes.h"

namespace {

// The managers by their class names, so that scripts and content find them with
// GetComponent("DownloadManager") and logs name them.
void RegisterManagerTypes() {
    using orvel::ComponentTypes;
    ComponentTypes::Register<LuaManager>("LuaManager");
    ComponentTypes::Register<PanelManager>("PanelManager");
    ComponentTypes::Register<SoundManager>("SoundManager");
    ComponentTypes::Register<TimerManager>("TimerManager");
    ComponentTypes::Register<NetworkManager>("NetworkManager");
    ComponentTypes::Register<ResourceManager>("ResourceManager");
    ComponentTypes::Register<ThreadManager>("ThreadManager");
    ComponentTypes::Register<DownloadManager>("DownloadManager");
    ComponentTypes::Register<ObjectPoolManager>("ObjectPoolManager");
    ComponentTypes::Register<GameManager>("GameManager");
    ComponentTypes::Register<BugReportInit>("BugReportInit");
}

}  // namespace

LaunchOptions& LaunchOptions::Get() { return orvel::Engine::Current().Statics<LaunchOptions>(); }

void InstallShell(orvel::Engine& engine) {
    ui::Install(engine);
    tween::Install(engine);

    FirstScreen::RegisterType();
    Main::RegisterType();
    StaticRoot::RegisterType();
    AppView::RegisterType();
    SdkProxyScript::RegisterType();
    RegisterManagerTypes();

    RegisterResourceTypes();
    RegisterScriptTypes();
    RegisterChatTypes();
    // Only the Android build has a native side; elsewhere no Java call is ever made.
    if (engine.options().app.platform == orvel::RuntimePlatform::Android) orvel::native::InstallSimulatedDevice(engine);
}
