/*
 * Simulates particles as a queue of birth times on the system's own clock. Play, Stop and Clear
 * switch the emitting and playing flags, for this system or its children too, and OnUpdate
 * advances the clock, retires old particles from the front and adds due ones at the back. A system
 * plays while it emits or has particles left.
 */
#include "orvel/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"

namespace orvel {
namespace {
// Ten steps of 0.1 add up to slightly under 1, and without this margin a one-second limit would be
// met a frame late.
constexpr double kDrift = 1e-9;  // sums of frame times drift below the exact value
}

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& fn) {
    if (!withChildren) return fn(*this);
    for (auto* ps : gameObject().GetComponentsInChildren<ParticleSystem>(true)) fn(*ps);
}

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        // Playing a system that already emits does not restart it. The owed particle is born in
        // the next OnUpdate, not here.
        if (!ps.emitting_) ps.time_ = 0, ps.owed_ = 1;  // a play begins with its first particle
        ps.playing_ = ps.emitting_ = true;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForEach(withChildren, [behavior](ParticleSystem& ps) {
        ps.emitting_ = false;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) ps.births_.clear();
        // With particles still alive the system keeps playing, and OnUpdate ends it once the last
        // one is gone.
        ps.playing_ = !ps.births_.empty();
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        ps.births_.clear();
        ps.playing_ = ps.emitting_;
    });
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnUpdate() {
    if (!playing_) return;
    double dt = Time::deltaTime();
    time_ += dt;
    while (!births_.empty() && time_ - births_.front() >= startLifetime - kDrift) births_.pop_front();
    if (emitting_) {
        double end = loop ? time_ : std::min(time_, duration);
        // Only the part of the frame before the end of duration counts: with duration 5, a step
        // from 4.9 to 5.1 pays for 0.1 seconds. At rate 10, a 0.25 second frame adds 2.5, so two
        // are born and 0.5 carries over.
        owed_ += std::max(0.0, end - (time_ - dt)) * emissionRate;
        // The debt is paid even at the particle limit, so skipped births do not pile up and burst
        // out later.
        for (; owed_ >= 1; owed_ -= 1)
            if (int(births_.size()) < maxParticles) births_.push_back(end);
        if (!loop && time_ >= duration - kDrift) emitting_ = false;
    }
    playing_ = emitting_ || !births_.empty();
}

void ParticleSystem::RegisterType() {
    ComponentTypes::Register<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("maxParticles", &ParticleSystem::maxParticles);
}

}  // namespace orvel
