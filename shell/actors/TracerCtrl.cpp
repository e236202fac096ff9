/*
 * Flies an object by elapsed time, then asks for its return. Begin records where and when a flight
 * starts; OnStart uses it, and so does Play, which also enables the component again after
 * "DeSpwan" has switched it off.
 */
#include "shell/actors/TracerCtrl.h"

#include <algorithm>
#include <glm/common.hpp>

#include "orvel/Time.h"

void TracerCtrl::Begin() {
    startPos = transform().position();
    startTime = float(orvel::Time::time());
}

void TracerCtrl::OnStart() { Begin(); }

void TracerCtrl::Play() {
    Begin();
    SetEnabled(true);
}

void TracerCtrl::OnUpdate() {
    orvel::GameObject* t = target.Get();
    if (!t || t->IsDestroying()) {
        gameObject().SendMessage("StartReturn", std::any(0.01));
        return;
    }
    // A totalTime of 0 or less counts as arrived.
    float k = totalTime > 0 ? std::clamp((float(orvel::Time::time()) - startTime) / totalTime, 0.0f, 1.0f) : 1.0f;
    if (k < 1) {
        // Blends from the fixed start to the target's present place, so a moving target does not
        // delay arrival: 2 s of 5 gives k = 0.4.
        transform().SetPosition(glm::mix(startPos, t->transform().position() + orvel::Vector3(0, 1, 0), k));
    } else {
        // Asked every frame until the return happens; the first scheduled return wins.
        gameObject().SendMessage("StartReturn", std::any(1.0));
    }
}

bool TracerCtrl::ReceiveMessage(std::string_view message, const std::any&) {
    if (message != "DeSpwan") return false;
    SetEnabled(false);
    return true;
}

// deadTime is read just once, here, so later changes have no effect.
void EffectDeath::OnCreate() { orvel::Destroy(&gameObject(), deadTime); }
