#pragma once
// Eases the camera's field of view to a target and back, one queued request after the other.
// Each step interpolates from the current value with a growing fraction of the duration, so the
// motion starts fast, slows down, and lands on the target when the duration is over.
#include <array>
#include <deque>

#include "orvel/Component.h"

namespace orvel {
class Camera;
}

class FieldOfViewAnim : public orvel::Component {
public:
    orvel::Ref<orvel::Camera> cam;
    float initFov = 41;  // the rest value: the camera's field of view when the component is made
    std::deque<std::array<float, 3>> paramQueue;  // (delay, duration, target)
    bool isPlaying = false;
    float dealy = 0;
    float targetFov = 41;
    float duration = 0.2f;

    // Queues a request; starts playing when idle.
    void Play(float dealy, float duration, float fov);
    // Back to the rest value at once; drops the queue.
    void Stop();

    void OnCreate() override;
    static void RegisterType();

private:
    orvel::Sequence Run();
    orvel::Sequence EaseToTarget();
    bool Reached() const;
    void Finish();
    uint64_t sequence_ = 0;
};
