/*
 * Requests wait in a queue that a coroutine works through: take one, wait its delay, ease to its
 * target. When the queue is empty it eases back to the rest value and switches the component off.
 */
#include "shell/camera/FieldOfViewAnim.h"

#include <algorithm>
#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"
#include "orvel/render/Camera.h"

void FieldOfViewAnim::OnCreate() {
    cam = gameObject().GetComponent<orvel::Camera>();
    if (cam) initFov = cam->fieldOfView;
    // At rest the target is the rest value; else the first request would first ease to 41.
    targetFov = initFov;
}

void FieldOfViewAnim::Play(float delay, float seconds, float fov) {
    paramQueue.push_back({delay, seconds, fov});
    // While playing, the request only joins the queue; the running loop picks it up.
    if (isPlaying) return;
    SetEnabled(true);
    sequence_ = StartSequence(Run());
}

void FieldOfViewAnim::Stop() {
    // The coroutine is stopped before the reset, or it could resume and change the field of view
    // again.
    StopSequence(sequence_);
    Finish();
}

void FieldOfViewAnim::Finish() {
    sequence_ = 0;
    isPlaying = false;
    if (cam) cam->fieldOfView = initFov;
    paramQueue.clear();
    SetEnabled(false);
}

bool FieldOfViewAnim::Reached() const {
    // No camera counts as reached, so the easing loop ends before it would use one.
    return !cam || std::abs(cam->fieldOfView - targetFov) <= 0.1f;
}

orvel::Sequence FieldOfViewAnim::EaseToTarget() {
    float t = 0;
    while (!Reached()) {
        t += float(orvel::Time::deltaTime());
        // From 41 to 51 in 0.2 s with 0.1 s frames: fraction 0.5 gives 46, then 1 gives 51. The
        // cap prevents overshoot.
        float fraction = std::min(1.0f, t / duration);
        cam->fieldOfView += (targetFov - cam->fieldOfView) * fraction;
        co_await orvel::EndOfFrame{};
    }
}

orvel::Sequence FieldOfViewAnim::Run() {
    isPlaying = true;
    while (!paramQueue.empty()) {
        if (Reached()) {
            auto [d, s, fov] = paramQueue.front();
            paramQueue.pop_front();
            dealy = d;
            // Keeps the division in the easing defined for a zero duration.
            duration = std::max(0.0001f, s);
            targetFov = fov;
        }
        if (dealy > 0) co_await orvel::WaitSeconds{dealy};
        co_await EaseToTarget();
    }
    isPlaying = false;
    targetFov = initFov;
    // The way back takes the duration of the last request.
    co_await EaseToTarget();
    Finish();
}

void FieldOfViewAnim::RegisterType() {
    orvel::ComponentTypes::Register<FieldOfViewAnim>("FieldOfViewAnim").Field("initFov", &FieldOfViewAnim::initFov);
}
