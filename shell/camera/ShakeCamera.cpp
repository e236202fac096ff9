/*
 * Plays queued shakes through one sequence: Play adds a request and starts Run when idle, Run
 * waits out each delay and duration, and OnLateUpdate moves the node while isShake is set. Once
 * the queue is empty, Run calls Stop, which puts the node back and disables the component.
 */
#include "shell/camera/ShakeCamera.h"

#include <glm/geometric.hpp>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"

void ShakeCamera::Play(float delay, float seconds, float amplitude) {
    paramQueue.push_back({delay, seconds, amplitude});
    // The running sequence will take the new request from the queue. Going on could record orgPos
    // in the middle of a shake, offset included.
    if (isPlaying) return;
    SetEnabled(true);
    orgPos = transform().localPosition();
    deltaPos = orvel::Vector3(0);
    recorded_ = true;
    sequence_ = StartSequence(Run());
}

orvel::Sequence ShakeCamera::Run() {
    isPlaying = true;
    while (!paramQueue.empty()) {
        auto [d, s, p] = paramQueue.front();
        paramQueue.pop_front();
        dealy = d, duration = s, power = p;
        if (dealy > 0.05f) co_await orvel::WaitSeconds{dealy};
        if (duration > 0.05f) {
            isShake = true;
            co_await orvel::WaitSeconds{duration};
            isShake = false;
            transform().SetLocalPosition(orgPos);
            deltaPos = orvel::Vector3(0);
        }
    }
    // The sequence ends here; Stop would stop it from inside.
    sequence_ = 0;
    Stop();
}

void ShakeCamera::Stop() {
    Reset();
    SetEnabled(false);
}

void ShakeCamera::Reset() {
    if (sequence_) StopSequence(std::exchange(sequence_, 0));
    isPlaying = false;
    isShake = false;
    // Before the first Play orgPos is still zero and must not be applied to the node.
    if (recorded_) transform().SetLocalPosition(orgPos);
    deltaPos = orvel::Vector3(0);
    paramQueue.clear();
}

void ShakeCamera::OnLateUpdate() {
    if (!isShake) return;
    // A uniformly random point inside the unit sphere, by rejection.
    std::uniform_real_distribution<float> unit(-1, 1);
    orvel::Vector3 p;
    do p = orvel::Vector3(unit(random_), unit(random_), unit(random_));
    while (glm::dot(p, p) > 1);
    orvel::Transform& t = transform();
    orvel::Vector3 next = p * power;
    // With the node at x 10.3, an old offset of 0.3 and a new one of -0.2, x becomes 9.8.
    t.SetLocalPosition(t.localPosition() - deltaPos + next);
    deltaPos = next;
}

void ShakeCamera::RegisterType() { orvel::ComponentTypes::Register<ShakeCamera>("ShakeCamera"); }
