#pragma once
// One finger followed across the whole stage, turned into horizontal and vertical deltas of at
// least one UI unit (smaller moves add up until they reach one). Shared by the touch pad and the
// model panels.
#include <functional>
#include <memory>

#include "ui/Event.h"

class FingerDrag {
public:
    // Called with each reported delta (stage units, y down).
    std::function<void(float dx)> onDeltaX;
    std::function<void(float dy)> onDeltaY;
    // Called when the followed finger ends, with its touch (after following stopped).
    std::function<void(const ui::TouchInfo& touch, double heldSeconds)> onEnd;

    ~FingerDrag();

    // Follows the touch unless a finger is followed already. `owner` keeps the stage handlers
    // from outliving the widget. Returns whether the touch is now followed.
    bool Begin(const ui::EventContext& context, std::weak_ptr<const void> owner);
    // Stops following without reporting an end.
    void Stop();

    int touchId = -1;
    float lastX = 0, lastY = 0;
    double downTime = 0;

private:
    void Move(const ui::EventContext& context);
    void End(const ui::EventContext& context);
};
