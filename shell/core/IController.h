/*
 * Abstract contract for tying message names to commands or views and for handing over a message to
 * be executed. It holds no state, and forward declarations of IMessage and View suffice because
 * both appear only by reference.
 */
#pragma once
#include <string>
#include <vector>

#include "shell/core/ICommand.h"

class IMessage;
class View;

class IController {
public:
    virtual ~IController() = default;
    virtual void RegisterCommand(const std::string& messageName, CommandType commandType) = 0;
    virtual void RegisterViewCommand(View& view, const std::vector<std::string>& commandNames) = 0;
    virtual void ExecuteCommand(IMessage& message) = 0;
    virtual void RemoveCommand(const std::string& messageName) = 0;
    virtual void RemoveViewCommand(View& view, const std::vector<std::string>& commandNames) = 0;
    virtual bool HasCommand(const std::string& messageName) = 0;
};
