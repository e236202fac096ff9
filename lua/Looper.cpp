/*
 * Forwards each engine frame callback to the script state as the event of the matching phase,
 * doing nothing while no state is set or the state is closed.
 */
#include "lua/Looper.h"

#include "lua/State.h"

namespace lua {

void Looper::OnUpdate() {
    if (state_ && state_->IsOpen()) state_->FireFrameEvent(State::FramePhase::Update);
}

void Looper::OnLateUpdate() {
    if (state_ && state_->IsOpen()) state_->FireFrameEvent(State::FramePhase::LateUpdate);
}

void Looper::OnFixedUpdate() {
    if (state_ && state_->IsOpen()) state_->FireFrameEvent(State::FramePhase::FixedUpdate);
}

}  // namespace lua
