#pragma once
// The facade: the manager registry (managers by name) and the front of the command controller.
// Registry and cached host object are per-app state; used from the main thread only.
#include <any>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "orvel/GameObject.h"
#include "shell/core/ICommand.h"

class IController;

// A framework operation that cannot be done: no manager host object, a manager of another type.
class FrameworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Facade {
public:
    virtual ~Facade() = default;

    virtual void InitFramework();
    virtual void RegisterCommand(const std::string& commandName, CommandType commandType);
    virtual void RemoveCommand(const std::string& commandName);
    virtual bool HasCommand(const std::string& commandName);

    template <class T>
    void RegisterCommand(const std::string& commandName) { RegisterCommand(commandName, CommandType::Of<T>()); }
    void RegisterMultiCommand(const CommandType& commandType, const std::vector<std::string>& commandNames);
    void RemoveMultiCommand(const std::vector<std::string>& commandNames);

    // Builds Message(name, body) and runs it through the controller now.
    void SendMessageCommand(const std::string& message, std::any body = {});

    // Registers `obj` under `typeName` unless the name is taken (then nothing changes) or `obj` is null.
    void AddManager(const std::string& typeName, orvel::Object* obj);
    // The manager under `typeName`, added to the host object first when the name is free.
    // Null when the registered manager has been destroyed. Throws FrameworkError when there is
    // no host object, or when the name holds a manager of another type.
    template <class T>
    T* AddManager(const std::string& typeName);
    // The registered manager as T; null when absent, destroyed or of another type.
    template <class T>
    T* GetManager(const std::string& typeName) const {
        return dynamic_cast<T*>(FindManager(typeName));
    }
    // Destroys the registered component (if it is one) and forgets the name.
    void RemoveManager(const std::string& typeName);

    // The manager host: the scene object "GameManager", found on first use and cached.
    static orvel::GameObject* AppGameManager();

protected:
    Facade();
    IController* m_controller = nullptr;

private:
    orvel::Object* FindManager(const std::string& typeName) const;
    bool IsRegistered(const std::string& typeName) const;
    static orvel::GameObject& RequireHost(const std::string& typeName);
    [[noreturn]] static void ThrowTypeMismatch(const std::string& typeName, const orvel::Object& held,
                                               const std::type_info& wanted);
};

template <class T>
T* Facade::AddManager(const std::string& typeName) {
    static_assert(std::is_base_of_v<orvel::Component, T>);
    if (IsRegistered(typeName)) {
        orvel::Object* held = FindManager(typeName);
        if (!held) return nullptr;
        if (T* manager = dynamic_cast<T*>(held)) return manager;
        ThrowTypeMismatch(typeName, *held, typeid(T));
    }
    T* manager = RequireHost(typeName).AddComponent<T>();
    AddManager(typeName, manager);
    return manager;
}
