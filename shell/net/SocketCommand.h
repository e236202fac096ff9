#pragma once
#include "shell/core/ControllerCommand.h"

// The command of "DispatchMessage": hands network events to the script function
// "Network.OnSocket" with the id and the byte buffer: the frame's batch (the body a
// NetEventBatch) or one event (a NetEvent).
class SocketCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};
