#pragma once

class IMessage;

// Receives the messages it subscribed to by name.
class IView {
public:
    virtual ~IView() = default;
    virtual void OnMessage(IMessage& message) = 0;
};
