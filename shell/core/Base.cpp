/*
 * Resolves the facade on first use and keeps the pointer, then finds managers through it by name;
 * message subscriptions bypass the facade and go straight to the controller, unless the list is
 * empty.
 */
#include "shell/core/Base.h"

#include "shell/core/AppFacade.h"
#include "shell/core/FrameworkController.h"

AppFacade& Base::facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return *m_Facade;
}

orvel::Object* Base::FindManager(const char* name) { return facade().GetManager<orvel::Object>(name); }

void Base::RegisterMessage(View& view, const std::vector<std::string>& messages) {
    if (!messages.empty()) FrameworkController::Instance().RegisterViewCommand(view, messages);
}

void Base::RemoveMessage(View& view, const std::vector<std::string>& messages) {
    if (!messages.empty()) FrameworkController::Instance().RemoveViewCommand(view, messages);
}
