/*
 * Objects are hidden first and shown later: Delay and Delay_lfl use a scheduled call that also
 * runs while they are inactive, DelayDad counts frame times down in OnUpdate.
 */
#include "shell/actors/Delays.h"

#include "orvel/Time.h"

void Delay::Schedule(float seconds) {
    // The object hides itself, so the call must run while it is inactive.
    CallAfterEvenInactive(seconds, [this] { DelayFunc(); });
    gameObject().SetActive(false);
}

void Delay::OnStart() {
    Schedule(delayTime);
    started = true;
}

void Delay::StartDelayFunc() {
    if (firstPlayTime == 0) {
        firstPlayTime = float(orvel::Time::time());
        realDelayTime = -1;
    }
    // If OnStart has not run yet, nothing is scheduled here, because OnStart will do it.
    if (realDelayTime >= 0) Schedule(realDelayTime);
    else if (started) OnStart();
}

void Delay::DelayFunc() {
    // A first play at 10 s that shows at 11.5 s stores 1.5, which later plays pass straight to
    // Schedule.
    if (realDelayTime < 0) realDelayTime = float(orvel::Time::time()) - firstPlayTime;
    gameObject().SetActive(true);
    if (duration > 0) CallAfter(duration, [this] { DoHide(); });
}

void Delay::DoHide() {
    if (gameObject().activeSelf()) gameObject().SetActive(false);
}

void DelayDad::OnStart() {
    children.clear();
    for (auto* child : transform().children()) {
        children.emplace_back(&child->gameObject());
        child->gameObject().SetActive(false);
    }
    // The first child therefore waits for delayTime and then a whole interval.
    timer = invertal;
}

void DelayDad::OnUpdate() {
    float dt = float(orvel::Time::deltaTime());
    if (delayTime > 0) {
        delayTime -= dt;
        return;
    }
    if (index >= int(children.size())) return;
    if (timer <= 0) {
        if (auto* child = children[size_t(index)].Get()) child->SetActive(true);
        timer = invertal;
        ++index;
    } else {
        timer -= dt;
    }
}

void Delay_lfl::OnStart() {
    gameObject().SetActive(false);
    CallAfterEvenInactive(delaytime, [this] { gameObject().SetActive(true); });
}
