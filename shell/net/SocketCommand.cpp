#include "shell/net/SocketCommand.h"

#include <any>

#include "shell/core/IMessage.h"
#include "shell/net/NetworkManager.h"

void SocketCommand::Execute(IMessage& message) {
    const auto* event = std::any_cast<NetEvent>(&message.Body());
    if (!event) return;  // not a network event: nothing to hand on
    NetworkManager::CallOnSocket(*event);
}
