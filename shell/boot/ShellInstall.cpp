/*
 * Prepares an engine for the shell's content and scripts. InstallShell sets up the UI and tween
 * systems, then the component types, chat panels and script exporters, and ties the start-up
 * message to its command. Managers only have their types registered at this stage; their instances
 * come later, from StartUpCommand.
 */
#include "shell/boot/ShellInstall.h"

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/actors/ActorTypes.h"
#include "shell/boot/AppView.h"
#include "shell/boot/FirstScreen.h"
#include "shell/boot/LuaExports.h"
#include "shell/boot/Main.h"
#include "shell/boot/ManagerTypes.h"
#include "shell/boot/StartUpCommand.h"
#include "shell/boot/StaticRoot.h"
#include "shell/camera/CameraTypes.h"
#include "shell/chat/ChatTypes.h"
#include "shell/chat/ChatPanels.h"
#include "shell/core/AppFacade.h"
#include "shell/core/NotiConst.h"
#include "shell/diagnostics/DiagnosticsTypes.h"
#include "shell/platform/PlatformTypes.h"
#include "shell/resources/ResourceTypes.h"
#include "shell/script/ScriptTypes.h"
#include "shell/world/WorldTypes.h"
#include "tween/Tween.h"
#include "ui/ScreenPanel.h"
#include "ui/Stage.h"

namespace {

// The managers by their class names, so that scripts and content find them with
// GetComponent("DownloadManager") and logs name them.
void RegisterManagerTypes() {
    using orvel::ComponentTypes;
    // The string is the lookup key, independent of the ManagerName constant under which the facade
    // adds the instance. A new manager therefore needs an entry here and another in
    // StartUpCommand::AddManagers.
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

// A new component type becomes known by name only if its registration is reached from here, either
// directly or through one of the group functions.
void RegisterShellComponentTypes() {
    ui::ScreenPanel::RegisterType();
    FirstScreen::RegisterType();
    Main::RegisterType();
    StaticRoot::RegisterType();
    AppView::RegisterType();
    RegisterPlatformTypes();
    RegisterManagerTypes();

    RegisterResourceTypes();
    RegisterScriptTypes();
    RegisterCameraTypes();
    RegisterWorldTypes();
    RegisterActorTypes();
    RegisterChatTypes();
    RegisterDiagnosticsTypes();
}

void InstallShell(orvel::Engine& engine) {
    ui::Install(engine);
    tween::Install(engine);
    RegisterShellComponentTypes();
    ChatPanels::Install();
    // Assigns the exporter list instead of appending to it, so a repeated call does not export the
    // classes twice. It must precede ScriptExports::Apply, which the script harness calls on its
    // new Lua state.
    InstallShellExports();
    // Binds the message to the command without running it, so no manager is created by this
    // function.
    AppFacade::Instance().RegisterCommand<StartUpCommand>(NotiConst::START_UP);
    // Only the Android build has a native side; elsewhere no Java call is ever made.
    if (engine.options().app.platform == orvel::RuntimePlatform::Android) orvel::native::InstallSimulatedDevice(engine);
}
