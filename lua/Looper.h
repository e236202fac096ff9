#pragma once
// The per-frame driver of the scripts: a component that fires the frame events Frame.OnUpdate
// (deltaTime, unscaledDeltaTime), Frame.OnLateUpdate and Frame.OnFixedUpdate (fixedDeltaTime)
// of the state it was given.
#include <memory>

#include "lua/FunctionRef.h"
#include "orvel/Component.h"

namespace lua {

class State;

class Looper : public orvel::Component {
public:
    // The state must outlive the driver or be detached with SetState(nullptr) first.
    void SetState(State* state) { state_ = state; }
    State* state() const { return state_; }

    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;

private:
    State* state_ = nullptr;
};

}  // namespace lua
