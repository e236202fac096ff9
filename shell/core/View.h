#pragma once
#include "shell/core/Base.h"
#include "shell/core/IView.h"

// Base of the components that receive messages by name.
class View : public Base, public IView {
public:
    void OnMessage(IMessage& message) override {}
};
