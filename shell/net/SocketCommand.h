#pragma once
#include "shell/core/ControllerCommand.h"

// The command of "DispatchMessage": hands one network event (the message body, a NetEvent) to
// the script function "Network.OnSocket" with the id and the byte buffer.
class SocketCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};
