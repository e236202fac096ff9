/*
 * Turns the start-up message into a running system: first the progress view, then the socket
 * command, then the managers one by one. The order is part of the behaviour, because a manager's
 * set-up can rely only on what was added before it.
 */
#include "shell/boot/StartUpCommand.h"

#include "orvel/GameObject.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/boot/ManagerTypes.h"
#include "shell/core/NotiConst.h"

void StartUpCommand::Execute(IMessage& message) {
    // The view is added before the managers so that it can already receive what they report.
    // Without a "GlobalGenerator" object the start goes on with no progress view.
    if (orvel::GameObject* generator = orvel::GameObject::Find("GlobalGenerator")) generator->AddComponent<AppView>();
    AddManagers(true);
}

void StartUpCommand::AddManagers(bool withGameManager) {
    AppFacade& facade = AppFacade::Instance();
    facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);

    // Each manager's set-up runs as it is added, so later managers find the earlier ones.
    facade.AddManager<LuaManager>(ManagerName::Lua);
    facade.AddManager<PanelManager>(ManagerName::Panel);
    facade.AddManager<SoundManager>(ManagerName::Sound);
    facade.AddManager<TimerManager>(ManagerName::Timer);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    facade.AddManager<ResourceManager>(ManagerName::Resource);
    facade.AddManager<ThreadManager>(ManagerName::Thread);
    facade.AddManager<DownloadManager>(ManagerName::DownloadMgr);
    facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
    // Comes after the managers above so that its set-up can find them; only the bug reporter
    // follows.
    if (withGameManager) facade.AddManager<GameManager>(ManagerName::Game);
    facade.AddManager<BugReportInit>(ManagerName::BugReport);
}
