/*
 * Follows a single touch through stage-wide handlers and reports its movement. Begin subscribes,
 * Move and End ignore other touches, and Stop unsubscribes and sets touchId back to -1, the mark
 * for following nothing.
 */
#include "shell/widgets/FingerDrag.h"

#include <cmath>

#include "orvel/Time.h"
#include "ui/Stage.h"

FingerDrag::~FingerDrag() {
    if (touchId != -1 && !ui::Stage::isShuttingDown()) Stop();
}

bool FingerDrag::Begin(const ui::EventContext& context, std::weak_ptr<const void> owner) {
    if (touchId != -1) return false;
    touchId = context.touch.touchId;
    ui::Stage::TouchMoved().Subscribe(this, [this](ui::EventContext& c) { Move(c); }, owner);
    ui::Stage::TouchEnded().Subscribe(this, [this](ui::EventContext& c) { End(c); }, owner);
    lastX = context.touch.x;
    lastY = context.touch.y;
    downTime = orvel::Time::time();
    return true;
}

void FingerDrag::Stop() {
    ui::Stage::TouchMoved().Unsubscribe(this);
    ui::Stage::TouchEnded().Unsubscribe(this);
    touchId = -1;
}

void FingerDrag::Move(const ui::EventContext& context) {
    if (touchId == -1 || context.touch.touchId != touchId) return;
    float dx = context.touch.x - lastX;
    // lastX advances only with a report, so three moves of 0.4 give one delta of 1.2. The vertical
    // axis keeps its own remainder.
    if (std::fabs(dx) >= 1) {
        if (onDeltaX) onDeltaX(dx);
        lastX = context.touch.x;
    }
    float dy = context.touch.y - lastY;
    if (std::fabs(dy) >= 1) {
        if (onDeltaY) onDeltaY(dy);
        lastY = context.touch.y;
    }
}

void FingerDrag::End(const ui::EventContext& context) {
    if (touchId == -1 || context.touch.touchId != touchId) return;
    // Stopping first leaves onEnd free to begin following another touch.
    Stop();
    if (onEnd) onEnd(context.touch, orvel::Time::time() - downTime);
}
