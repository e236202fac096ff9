#include "shell/core/AppFacade.h"

#include <memory>

#include "orvel/Engine.h"
#include "shell/core/NotiConst.h"

namespace {
struct AppFacadeStatics {
    std::unique_ptr<AppFacade> _instance;
};
}  // namespace

AppFacade& AppFacade::Instance() {
    auto& statics = orvel::Engine::Current().Statics<AppFacadeStatics>();
    if (!statics._instance) statics._instance = std::make_unique<AppFacade>();
    return *statics._instance;
}

// A base constructor cannot reach the override, so the facade finishes its own set-up here.
AppFacade::AppFacade() { InitFramework(); }

void AppFacade::InitFramework() { Facade::InitFramework(); }

void AppFacade::StartUp() {
    SendMessageCommand(NotiConst::START_UP);
    RemoveMultiCommand({NotiConst::START_UP});
}
