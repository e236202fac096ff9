/*
 * At start the content lists are merged into clipEffect and the controller's clips get their
 * event. The event comes back through ReceiveMessage to PlayStart, which decides whether the clip
 * is new for this actor, and PlayClipEffects then starts the matching entries and stops the
 * others. lastClipName links these steps: it stays empty until a clip is accepted and is emptied
 * on enable, so a re-enabled actor can play the same clip's effects again.
 */
#include "shell/actors/AnimatorCtrl.h"

#include <algorithm>

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"
#include "orvel/anim/Animator.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/EffectCtrl.h"

namespace {
constexpr float kStartEventTime = 0.05f;
}

void AnimatorCtrl::OnStart() {
    for (size_t i = 0; i < clipNames_.size(); ++i) {
        ClipEffect e;
        e.clipName = clipNames_[i];
        // The other lists may be shorter than clipNames_: without a path the entry has no
        // template, without a time it keeps 0, and without a bone name it follows the root.
        if (i < effectPaths_.size() && !effectPaths_[i].empty()) {
            const std::string& path = effectPaths_[i];
            orvel::Transform* found = path == "." ? &transform() : transform().Find(path);
            if (found) e.effectPrefab = &found->gameObject();
            else orvel::Log::Warning("AnimatorCtrl on " + gameObject().name() + ": no effect template at " + path);
        }
        if (i < effectTimes_.size()) e.effectTime = float(effectTimes_[i]);
        if (i < boneNames_.size()) e.boneName = boneNames_[i];
        clipEffect.push_back(std::move(e));
    }
    clipNames_.clear();
    ani = gameObject().GetComponent<orvel::Animator>();
    auto* animator = ani.Get();
    if (!animator || !animator->runtimeAnimatorController()) return;
    for (auto& clip : animator->runtimeAnimatorController()->animationClips) {
        orvel::AnimationEvent event{kStartEventTime, "PlayStart", clip->name()};
        // One such event per clip however many actors share it: each still hears it, and the
        // clip's event list does not grow with every actor ever spawned.
        auto& events = clip->events();
        if (std::find(events.begin(), events.end(), event) == events.end()) clip->AddEvent(std::move(event));
    }
}

void AnimatorCtrl::PlayStart(const std::string& clipName) {
    auto* animator = ani.Get();
    if (!animator) return;
    // Once a clip is accepted, a further one is taken up only while layer 0 is blending.
    if (!animator->IsInTransition(0) && lastClipName) return;
    auto next = animator->GetNextAnimatorClipInfo(0);
    // During a blend only the incoming clip counts: when Idle blends into Attack, a late event
    // from Idle is dropped.
    if (!next.empty() && next[0].clip && next[0].clip->name() != clipName) return;
    if (lastClipName == clipName) return;
    lastClipName = clipName;
    PlayClipEffects();
}

void AnimatorCtrl::PlayClipEffects() {
    if (!lastClipName) return;
    orvel::GameObject* actor = &gameObject();
    for (auto& e : clipEffect) {
        if (e.clipName == *lastClipName) {
            orvel::GameObject* templ = e.effectPrefab.Get();
            if (!templ) continue;
            orvel::GameObject* instance = orvel::Instantiate(*templ);
            if (e.boneName.empty()) {
                orvel::GameObject* fx = ActorUtils::PlayEffect(actor, instance, 1, 3, e.effectTime, false, nullptr);
                if (fx) fx->SetName(e.clipName);
                // A timed effect is not recorded here, so the next clip does not cut it short;
                // effects on a bone are recorded whatever their time.
                if (e.effectTime < 0) e.effectObj = fx;
            } else {
                e.effectObj = ActorUtils::PlayEffectOnBone(actor, e.boneName, instance, 1, 1, e.effectTime, true);
            }
        } else if (orvel::GameObject* running = e.effectObj.Get()) {
            ActorUtils::StopEffect(running, true);
            e.effectObj.Reset();
        }
    }
}

bool AnimatorCtrl::ReceiveMessage(std::string_view message, const std::any& arg) {
    if (message != "PlayStart") return false;
    // A payload of another type is ignored, yet the message still counts as handled.
    if (auto* name = std::any_cast<std::string>(&arg)) PlayStart(*name);
    return true;
}

void AnimatorCtrl::RegisterType() {
    orvel::ComponentTypes::Register<AnimatorCtrl>("AnimatorCtrl")
        .Field("clipNames", &AnimatorCtrl::clipNames_)
        .Field("effectPrefabs", &AnimatorCtrl::effectPaths_)
        .Field("effectTimes", &AnimatorCtrl::effectTimes_)
        .Field("boneNames", &AnimatorCtrl::boneNames_);
}
