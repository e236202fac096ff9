#pragma once
// An animation clip: a name, a length, whether it loops, and its events. Clips are assets shared
// by every animator whose controller uses them, so an event added to a clip reaches them all.
// An event calls the method `functionName` with its text on the animated object's components
// (GameObject::SendMessage) when the clip's time passes `time`.
#include <memory>
#include <string>
#include <vector>

#include "orvel/Assets.h"

namespace orvel {

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    bool operator==(const AnimationEvent&) const = default;
};

class AnimationClip : public Asset {
public:
    AnimationClip(std::string name, float length, bool loop) : length_(length), loop_(loop) { SetName(std::move(name)); }
    std::string_view kind() const override { return "AnimationClip"; }
    float length() const { return length_; }
    bool isLooping() const { return loop_; }
    const std::vector<AnimationEvent>& events() const { return events_; }
    // Kept in time order; an event at the same time as others goes after them.
    void AddEvent(AnimationEvent event);
    void ClearEvents() { events_.clear(); }

private:
    float length_;
    bool loop_;
    std::vector<AnimationEvent> events_;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace orvel
