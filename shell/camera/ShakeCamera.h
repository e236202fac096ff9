#pragma once
// Jitters the camera's node for a while, one queued request (delay, duration, amplitude) after
// the other. Each frame the previous offset is taken back before a new one is added, so the node
// shakes around wherever the rig puts it, by at most the amplitude, and never drifts.
#include <array>
#include <deque>
#include <random>

#include "orvel/Component.h"
#include "orvel/Math.h"

class ShakeCamera : public orvel::Component {
public:
    std::deque<std::array<float, 3>> paramQueue;  // (delay, duration, amplitude)
    bool isPlaying = false;
    bool isShake = false;
    float dealy = 0;
    float duration = 0;
    float power = 0;
    orvel::Vector3 orgPos{0, 0, 0};
    orvel::Vector3 deltaPos{0, 0, 0};

    // Queues a request; starts playing when idle. Delays and durations of 0.05 s or less are
    // skipped.
    void Play(float dealy, float duration, float fov);
    // Puts the node back, drops the queue and switches the component off.
    void Stop();

    void OnLateUpdate() override;
    void OnDisable() override { Reset(); }
    void OnDestroy() override { Reset(); }
    static void RegisterType();

private:
    orvel::Sequence Run();
    void Reset();
    uint64_t sequence_ = 0;
    bool recorded_ = false;  // orgPos holds the node's place
    std::mt19937 random_{std::random_device{}()};
};
