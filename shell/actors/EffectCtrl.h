#pragma once
// The component of every pooled effect object: measures the effect's total duration once, plays
// and stops its particle systems, optionally follows a target node, and goes back to its pool
// after a delay. Effects on the "UI" or "story" layer are destroyed instead of pooled, since
// those layers are torn down with their screens.
//
//   auto* fx = obj->AddComponent<EffectCtrl>();   // or carried by the template
//   fx->Play();
//   fx->StartReturn(fx->totalDuration);
#include <any>
#include <string_view>
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/render/ParticleSystem.h"

class Delay;

class EffectCtrl : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> prototype;  // kept for content; unused
    bool isTraceTarget = false;
    orvel::Ref<orvel::GameObject> targetTr;
    bool IsSyncRotation = false;
    float totalDuration = 0;  // 1.2 x the longest particle system below, measured once
    bool _canDestory = false;  // kept for content; unused
    int playCount = 0;

    // The layer numbers of "UI" and "story" (-1 when unnamed), refreshed as effects are created.
    static int LAYER_UI();
    static int LAYER_STORY();

    void Play();
    void Stop(float delay);
    void SetTarget(orvel::Transform* target);
    void StartReturn(float delay);
    void DoReturn();
    void DeSpwan();

    const std::vector<orvel::Ref<orvel::ParticleSystem>>& psList() const { return psList_; }
    const std::vector<orvel::Ref<Delay>>& delayList() const { return delayList_; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override { CancelAllCalls(); }
    // "DeSpwan" from the pool; "StartReturn" (seconds) from a projectile on the same object.
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;

private:
    void Measure();
    void StopParticles();
    bool measured_ = false;
    bool delaysFound_ = false;
    std::vector<orvel::Ref<orvel::ParticleSystem>> psList_;
    std::vector<orvel::Ref<Delay>> delayList_;
};
