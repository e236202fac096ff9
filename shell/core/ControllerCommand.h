#pragma once
#include "shell/core/ICommand.h"

// Base of the shell's commands; its Execute does nothing.
class ControllerCommand : public ICommand {
public:
    void Execute(IMessage& message) override {}
};
