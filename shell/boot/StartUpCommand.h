#pragma once
#include "shell/core/ControllerCommand.h"

// Builds the running system: the progress view on "GlobalGenerator", the "DispatchMessage"
// command and the managers on "GameManager", in their fixed order.
class StartUpCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};
