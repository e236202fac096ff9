#pragma once
#include "shell/core/ControllerCommand.h"

// Builds the running system: the progress view on "GlobalGenerator", the "DispatchMessage"
// command and the managers on "GameManager", in their fixed order.
class StartUpCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;

    // The "DispatchMessage" command and the managers, in their fixed order. Without the game
    // manager (the script harness) nothing updates the content or starts the game's scripts.
    static void AddManagers(bool withGameManager);
};
