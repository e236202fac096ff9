#pragma once
// Commands: a message name can be bound to a command type; the controller creates a fresh
// instance of that type for every message and runs it.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

class IMessage;

// Whatever a command type creates. Only instances that are also an ICommand are run; any
// other object is created and dropped.
class CommandObject {
public:
    virtual ~CommandObject() = default;
};

class ICommand : public CommandObject {
public:
    virtual void Execute(IMessage& message) = 0;
};

// A command type: a name (for logs) and the factory that makes one instance per message.
class CommandType {
public:
    using Factory = std::function<std::unique_ptr<CommandObject>()>;

    CommandType() = default;
    CommandType(std::string name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}

    // The type T, which needs a constructor without arguments.
    template <class T>
    static CommandType Of() {
        static_assert(std::is_base_of_v<CommandObject, T>, "a command type derives from CommandObject");
        static_assert(std::is_default_constructible_v<T>, "a command type needs a constructor without arguments");
        return CommandType(typeid(T).name(), [] { return std::unique_ptr<CommandObject>(new T()); });
    }

    const std::string& name() const { return name_; }
    explicit operator bool() const { return bool(factory_); }
    std::unique_ptr<CommandObject> Create() const { return factory_ ? factory_() : nullptr; }

private:
    std::string name_;
    Factory factory_;
};
