#pragma once
// A particle system: while emitting it births `emissionRate` particles per second (at most
// `maxParticles` alive), each living `startLifetime` seconds. It emits for `duration` seconds
// (for ever with `loop`), then plays on until its last particle dies. Headless the particles are
// only their ages: tests and tools read how many there are and whether the system still plays.
#include <deque>

#include "orvel/Component.h"

namespace orvel {

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Component {
public:
    double duration = 5;         // seconds of emission per play
    bool loop = false;
    bool playOnAwake = true;     // plays whenever its object becomes active
    double startLifetime = 1;    // seconds a particle lives
    double emissionRate = 10;    // particles per second
    int maxParticles = 1000;

    // With children, every particle system below this object too (inactive ones included).
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return int(births_.size()); }
    double time() const { return time_; }  // seconds since the play began

    void OnEnable() override;
    void OnUpdate() override;
    static void RegisterType();

private:
    template <class F>
    void ForEach(bool withChildren, F&& fn);
    bool playing_ = false;
    bool emitting_ = false;
    double time_ = 0;
    double owed_ = 0;              // fraction of a particle due to be born
    std::deque<double> births_;    // play time of each live particle's birth, oldest first
};

}  // namespace orvel
