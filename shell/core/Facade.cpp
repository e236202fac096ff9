/*
 * Keeps named managers in a registry and forwards command calls to the shared controller. The
 * registry and the host object live in the engine's statics rather than in the facade, so every
 * Facade instance sees the same managers. Both are held by references that turn null once the
 * object is destroyed, which is why look-ups can find a name yet return null.
 */
#include "shell/core/Facade.h"

#include <map>

#include "orvel/Engine.h"
#include "shell/core/FrameworkController.h"
#include "shell/core/Message.h"
#include "shell/core/TypeName.h"

namespace {

struct FacadeStatics {
    orvel::Ref<orvel::GameObject> m_GameManager;
    std::map<std::string, orvel::Ref<orvel::Object>> m_Managers;
};

FacadeStatics& Statics() { return orvel::Engine::Current().Statics<FacadeStatics>(); }

}  // namespace

// The qualified call sets m_controller before any derived constructor body runs.
Facade::Facade() { Facade::InitFramework(); }

void Facade::InitFramework() {
    // Derived classes call this again during their own set-up; the test makes the repeat harmless.
    if (!m_controller) m_controller = &FrameworkController::Instance();
}

void Facade::RegisterCommand(const std::string& commandName, CommandType commandType) {
    m_controller->RegisterCommand(commandName, std::move(commandType));
}

void Facade::RemoveCommand(const std::string& commandName) { m_controller->RemoveCommand(commandName); }

bool Facade::HasCommand(const std::string& commandName) { return m_controller->HasCommand(commandName); }

void Facade::RegisterMultiCommand(const CommandType& commandType, const std::vector<std::string>& commandNames) {
    for (const auto& name : commandNames) RegisterCommand(name, commandType);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& commandNames) {
    for (const auto& name : commandNames) RemoveCommand(name);
}

void Facade::SendMessageCommand(const std::string& message, std::any body) {
    // The message lives on this stack frame and is gone when the call returns, so a command or
    // view must not keep a reference to it.
    Message msg(message, std::move(body));
    m_controller->ExecuteCommand(msg);
}

void Facade::AddManager(const std::string& typeName, orvel::Object* obj) {
    // emplace leaves an existing entry alone, even one whose manager has been destroyed.
    if (obj) Statics().m_Managers.emplace(typeName, orvel::Ref<orvel::Object>(obj));
}

// Counts the name, not a living object: after a manager is destroyed its name stays taken, and
// AddManager<T> returns null until RemoveManager frees it.
bool Facade::IsRegistered(const std::string& typeName) const { return Statics().m_Managers.count(typeName) > 0; }

orvel::Object* Facade::FindManager(const std::string& typeName) const {
    auto& managers = Statics().m_Managers;
    auto it = managers.find(typeName);
    return it == managers.end() ? nullptr : it->second.Get();
}

void Facade::RemoveManager(const std::string& typeName) {
    auto& managers = Statics().m_Managers;
    auto it = managers.find(typeName);
    if (it == managers.end()) return;
    // A manager already destroyed yields null here, and then only its name is removed. Objects
    // that are not components are forgotten without being destroyed.
    if (auto* component = dynamic_cast<orvel::Component*>(it->second.Get())) orvel::Destroy(component);
    managers.erase(it);
}

orvel::GameObject* Facade::AppGameManager() {
    auto& statics = Statics();
    // The reference also tests false after the host is destroyed, so the scene is searched again
    // then.
    if (!statics.m_GameManager) statics.m_GameManager = orvel::GameObject::Find("GameManager");
    return statics.m_GameManager.Get();
}

orvel::GameObject& Facade::RequireHost(const std::string& typeName) {
    orvel::GameObject* host = AppGameManager();
    if (!host)
        throw FrameworkError("Cannot add the manager \"" + typeName +
                             "\": the scene has no object named \"GameManager\"; add one to the scene that starts the facade");
    return *host;
}

void Facade::ThrowTypeMismatch(const std::string& typeName, const orvel::Object& held, const std::type_info& wanted) {
    throw FrameworkError("The manager \"" + typeName + "\" is a " + TypeName(typeid(held)) + ", not a " +
                         TypeName(wanted));
}
