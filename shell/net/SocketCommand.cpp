#include "shell/net/SocketCommand.h"

#include <any>

#include "shell/core/IMessage.h"
#include "shell/net/NetworkManager.h"

void SocketCommand::Execute(IMessage& message) {
    if (const auto* batch = std::any_cast<NetEventBatch>(&message.Body())) {
        if (batch->queue) NetworkManager::CallOnSocket(*batch->queue);
    } else if (const auto* event = std::any_cast<NetEvent>(&message.Body())) {
        NetworkManager::CallOnSocket(*event);
    }  // else not a network event: nothing to hand on
}
