#pragma once
// Plays configured effects when an actor's animation clip starts and stops them when another clip
// starts. It adds an event "PlayStart" 0.05 s into every clip of the actor's animator controller;
// clips are shared, so every actor using a clip hears it, and `lastClipName` keeps each actor
// from replaying the effects of the clip it is already in.
//
// Content gives the effects as parallel lists, entry i of each making ClipEffect i:
//   {"type": "AnimatorCtrl", "fields": {"clipNames": ["Attack"], "effectPrefabs": ["fx/Slash"],
//    "effectTimes": [-1], "boneNames": ["weapon"]}}
// `effectPrefabs` are paths from the actor's root to (inactive) template objects of the same
// template, copied for each play.
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"

namespace orvel {
class Animator;
}
class EffectCtrl;

struct ClipEffect {
    std::string clipName;
    orvel::Ref<orvel::GameObject> effectPrefab;  // the template copied for each play
    float effectTime = 0;                         // negative: until another clip starts
    std::string boneName;                         // empty: follow the actor root
    orvel::Ref<orvel::GameObject> effectObj;      // the running effect to stop later
    orvel::Ref<EffectCtrl> effectCtrl;            // kept for content; unused
};

class AnimatorCtrl : public orvel::Component {
public:
    std::vector<ClipEffect> clipEffect;
    orvel::Ref<orvel::Animator> ani;
    std::optional<std::string> lastClipName;

    void PlayStart(const std::string& clipName);

    void OnStart() override;
    void OnEnable() override { lastClipName.reset(); }
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;
    static void RegisterType();

private:
    void PlayClipEffects();
    // The content lists, resolved into clipEffect when the component starts.
    std::vector<std::string> clipNames_, effectPaths_, boneNames_;
    std::vector<double> effectTimes_;
};
