// The presentation effects every camera rig offers the scripts. Each does nothing when the
// camera or the effect it needs is missing; timed changes are tweens bound to the effect, so a
// new request first completes the running ones.
#include <algorithm>

#include "orvel/GameObject.h"
#include "orvel/render/BlurEffect.h"
#include "orvel/render/Camera.h"
#include "orvel/render/RenderSettings.h"
#include "shell/camera/ColorGrading.h"
#include "shell/camera/FieldOfViewAnim.h"
#include "shell/camera/RadialBlurEffect1.h"
#include "shell/camera/StoryCamera.h"
#include "tween/Tween.h"

namespace {
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A tween of one float field of an effect; it writes nothing once the effect is gone.
template <class Effect>
tween::Tween TweenField(Effect* effect, float Effect::*field, float from, float to, double duration) {
    // The tween can outlive the effect, so its step holds a Ref and looks the effect up each time
    // instead of keeping the raw pointer.
    orvel::Ref<Effect> ref(effect);
    return tween::Between(from, to, duration, [ref, field](float v) {
               if (Effect* e = ref.Get()) e->*field = v;
           })
        .SetTarget(effect);
}
}  // namespace

void StoryCamera::SetFarClip(bool open) {
    orvel::Camera* c = cam.Get();
    if (!c) return;
    // Opening restores the distance Init read from the camera; closing cuts the view at 10 units
    // and turns the fog off with it.
    c->farClipPlane = open ? initCamFar : 10;
    orvel::RenderSettings::SetFog(open);
}

void StoryCamera::SetBlur(bool enabled, float blurFactor, float centerSize) {
    orvel::Camera* c = cam.Get();
    RadialBlurEffect1* blur = c ? c->gameObject().GetComponent<RadialBlurEffect1>() : nullptr;
    if (!blur) return;
    blur->SetEnabled(enabled);
    // Callers pass 0 to 1 and the effect gets a narrower range: a blurFactor of 0.5 becomes 0.05,
    // a centerSize of 0.5 becomes 0.1. Both are stored even when the effect is being switched off.
    blur->blurFactor = Clamp01(blurFactor) * 0.1f;
    blur->blurCenterSize = Clamp01(centerSize) * 0.2f;
}

void StoryCamera::PlayBlurAnim(float blurFactorStart, float blurFactorEnd, float duration) {
    RadialBlurEffect1* blur = radialBlurEff.Get();
    // The effect must already be on, for example through SetBlur. The default duration of -1 plays
    // nothing, and the negated comparison turns NaN away too.
    if (!cam || !blur || !blur->enabled() || !(duration > 0)) return;
    float s = Clamp01(blurFactorStart) * 0.1f, e = Clamp01(blurFactorEnd) * 0.1f;
    // This has to come before the new tween is made, which is bound to the same target and would
    // be ended along with the old one.
    tween::KillByTarget(blur, true);
    orvel::Ref<RadialBlurEffect1> ref(blur);
    TweenField(blur, &RadialBlurEffect1::blurFactor, s, e, duration).SetEase(tween::Ease::Linear).OnComplete([ref, e] {
        if (RadialBlurEffect1* b = ref.Get()) b->blurFactor = e;
    });
}

void StoryCamera::SetCamBlur(bool enabled) {
    orvel::BlurEffect* blur = blurEff.Get();
    if (!cam || !blur || blur->enabled() == enabled) return;
    tween::KillByTarget(blur, true);
    if (enabled) {
        blur->SetEnabled(true);
        TweenField(blur, &orvel::BlurEffect::blurSize, 0, 2, 0.8);
    } else {
        // The effect stays enabled for the 0.3 seconds in which blurSize falls to 0, and only the
        // completion switches it off; disabling it here would cut the fade short.
        orvel::Ref<orvel::BlurEffect> ref(blur);
        TweenField(blur, &orvel::BlurEffect::blurSize, 2, 0, 0.3).OnComplete([ref] {
            if (orvel::BlurEffect* b = ref.Get()) b->SetEnabled(false);
        });
    }
}

// Returns whether the grading is meant to be on, so a switch-off with reset answers false while
// the values are still fading. A camera without the component gets one only when enabling.
bool StoryCamera::EnableColorGrading(bool enable, bool isReset) {
    orvel::Camera* c = cam.Get();
    if (!c) return false;
    ColorGrading* g = c->gameObject().GetComponent<ColorGrading>();
    if (!g) {
        if (!enable) return false;
        g = c->gameObject().AddComponent<ColorGrading>();
        if (g) g->SetEnabled(true);
        return true;
    }
    if (g->enabled() == enable) return enable;
    if (enable) {
        g->SetEnabled(true);
        if (isReset) {
            tween::KillByTarget(g, true);
            g->exposure = g->temperature = g->tint = g->HUE = 0;
            g->saturation = g->contrast = 1;
        }
        return true;
    }
    // Without a reset the values stay as they are and come back the next time the grading is
    // enabled.
    if (!isReset) {
        g->SetEnabled(false);
        return false;
    }
    TweenColorGrading(0, 0, 0, 0, 1, 1, 0.6f);
    // The grading stays on while it returns to neutral, then switches off.
    orvel::Ref<ColorGrading> ref(g);
    // This tween is only a timer; its values go unused. It must be started after
    // TweenColorGrading, which ends all tweens on the grading, and its 1 second outlasts the 0.6
    // second fade.
    tween::Between(2.0f, 0.0f, 1.0, [](float) {}).SetTarget(g).OnComplete([ref] {
        if (ColorGrading* grading = ref.Get()) grading->SetEnabled(false);
    });
    return false;
}

void StoryCamera::TweenColorGrading(float exposure, float temperature, float tint, float hue, float saturation,
                                    float contrast, float duration) {
    orvel::Camera* c = cam.Get();
    ColorGrading* g = c ? c->gameObject().GetComponent<ColorGrading>() : nullptr;
    if (!g) return;
    // Completing the old tweens first moves their fields to their end values, and the new tweens
    // start from there.
    tween::KillByTarget(g, true);
    const std::pair<float ColorGrading::*, float> targets[] = {
        {&ColorGrading::exposure, exposure}, {&ColorGrading::temperature, temperature},
        {&ColorGrading::tint, tint},         {&ColorGrading::HUE, hue},
        {&ColorGrading::saturation, saturation}, {&ColorGrading::contrast, contrast}};
    // A field already at its goal needs no tween: going from neutral to exposure 0.5 with the rest
    // unchanged makes just one.
    for (auto [field, to] : targets)
        if (g->*field != to) TweenField(g, field, g->*field, to, duration);
}

void StoryCamera::PlayFovAnim(float dealy, float duration, float fov) {
    if (FieldOfViewAnim* anim = fovAnim.Get()) anim->Play(dealy, duration, fov);
}
