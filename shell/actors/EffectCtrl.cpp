/*
 * Measure collects the particle systems and Delay components below the effect once, and Play and
 * Stop work on these lists instead of searching again. An effect ends through StartReturn, at
 * once, after a delay or when its followed target goes away, and DoReturn hands it to PoolManager.
 * DoReturn and DeSpwan both cancel pending calls first, so a timer from one use cannot end the
 * next.
 */
#include "shell/actors/EffectCtrl.h"

#include <algorithm>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/render/TrailRenderer.h"
#include "shell/actors/Delays.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/ResetTrailRenderer.h"

namespace {
struct EffectLayers {
    int ui = -1;
    int story = -1;
};
EffectLayers& Layers() { return orvel::Engine::Current().Statics<EffectLayers>(); }
}  // namespace

int EffectCtrl::LAYER_UI() { return Layers().ui; }
int EffectCtrl::LAYER_STORY() { return Layers().story; }

void EffectCtrl::Measure() {
    if (!measured_) {
        measured_ = true;
        // A totalDuration set beforehand acts as a minimum: with 3 s set and a longest system of 2
        // s the result is 3.6 s. The measured_ flag keeps the factor from being applied twice.
        float longest = totalDuration;
        for (auto* ps : gameObject().GetComponentsInChildren<orvel::ParticleSystem>(true)) {
            psList_.emplace_back(ps);
            longest = std::max(longest, float(ps->duration));
        }
        totalDuration = 1.2f * longest;
    }
    if (!delaysFound_) {
        delaysFound_ = true;
        // Inactive children are included, since a Delay hides its own object while it waits.
        for (auto* d : gameObject().GetComponentsInChildren<Delay>(true)) delayList_.emplace_back(d);
    }
}

void EffectCtrl::OnCreate() {
    Measure();
    for (auto* trail : gameObject().GetComponentsInChildren<orvel::TrailRenderer>(true))
        if (!trail->gameObject().GetComponent<ResetTrailRenderer>()) trail->gameObject().AddComponent<ResetTrailRenderer>();
    Layers() = {orvel::LayerMask::NameToLayer("UI"), orvel::LayerMask::NameToLayer("story")};
}

void EffectCtrl::Play() {
    Measure();
    ++playCount;
    for (auto& ref : psList_)
        if (auto* ps = ref.Get()) ps->Play(false);  // the list holds every system below already
    if (!gameObject().activeSelf()) gameObject().SetActive(true);
    for (auto& ref : delayList_)
        if (auto* d = ref.Get()) d->StartDelayFunc();
}

void EffectCtrl::StopParticles() {
    for (auto& ref : psList_)
        if (auto* ps = ref.Get()) ps->Stop(false, orvel::ParticleStopBehavior::StopEmittingAndClear);
}

void EffectCtrl::Stop(float delay) {
    StopParticles();
    StartReturn(delay);
}

void EffectCtrl::SetTarget(orvel::Transform* target) {
    targetTr = target ? &target->gameObject() : nullptr;
    isTraceTarget = target != nullptr;
}

void EffectCtrl::StartReturn(float delay) {
    // Zero or less returns the effect within this call, without a timer.
    if (delay <= 0) return DoReturn();
    // Each request adds a return; whichever fires first cancels the rest. It runs even if someone
    // hid the effect meanwhile, so an effect never stays out of its pool.
    CallAfterEvenInactive(delay, [this] { DoReturn(); });
}

void EffectCtrl::DoReturn() {
    CancelAllCalls();
    // Both cleared: a copy reused without a new target must not find a stale "following" flag.
    SetTarget(nullptr);
    PoolManager::Put(&gameObject());
}

void EffectCtrl::DeSpwan() {
    CancelAllCalls();
    StopParticles();
    SetTarget(nullptr);
    int layer = gameObject().layer();
    // On other layers the object is left alive, stopped and without a target.
    if (layer == LAYER_UI() || layer == LAYER_STORY()) orvel::Destroy(&gameObject());
}

void EffectCtrl::OnUpdate() {
    if (!isTraceTarget) return;
    orvel::GameObject* target = targetTr.Get();
    // A target that is gone, being destroyed or hidden ends the effect in this same update, before
    // its position is read.
    if (!target || target->IsDestroying() || !target->activeInHierarchy()) return StartReturn(0);
    transform().SetPosition(target->transform().position());
    if (IsSyncRotation) transform().SetRotation(target->transform().rotation());
}

bool EffectCtrl::ReceiveMessage(std::string_view message, const std::any& arg) {
    if (message == "DeSpwan") {
        DeSpwan();
        return true;
    }
    if (message == "StartReturn") {
        // The delay may arrive as double or float; another type, such as an int, is accepted as a
        // message but starts nothing.
        if (auto* seconds = std::any_cast<double>(&arg)) StartReturn(float(*seconds));
        else if (auto* f = std::any_cast<float>(&arg)) StartReturn(*f);
        return true;
    }
    return false;
}
