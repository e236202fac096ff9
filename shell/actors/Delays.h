#pragma once
// Sub-objects of effects and scenes that show late: Delay (shown after a delay on every play of
// its effect, optionally hidden again), DelayDad (shows its children one after another) and
// Delay_lfl (shown once, after a delay).
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"

class Delay : public orvel::Component {
public:
    float delayTime = 1;
    float duration = 0;          // > 0: hidden again this long after it shows
    float firstPlayTime = 0;
    float realDelayTime = -1;    // the delay seen on the first play, reused on later plays
    bool started = false;

    void OnStart() override;
    void OnDestroy() override { CancelAllCalls(); }
    // The effect it belongs to plays (again).
    void StartDelayFunc();
    void DelayFunc();
    void DoHide();

private:
    void Schedule(float seconds);
};

class DelayDad : public orvel::Component {
public:
    float delayTime = 1;
    float invertal = 0.1f;
    std::vector<orvel::Ref<orvel::GameObject>> children;
    float timer = 0;
    int index = 0;

    void OnStart() override;
    void OnUpdate() override;
};

class Delay_lfl : public orvel::Component {
public:
    float delaytime = 0;
    void OnStart() override;
    void OnDestroy() override { CancelAllCalls(); }
};
