#pragma once
// A homing projectile: flies its effect object from where it starts to a point one unit above the
// target in `totalTime` seconds, then asks the object's EffectCtrl to go back to its pool a second
// later (at once, nearly, when the target is gone).
#include <any>
#include <string_view>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Math.h"

class TracerCtrl : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> target;
    float totalTime = 5;
    orvel::Vector3 startPos{0, 0, 0};
    float startTime = 0;

    void Play();
    void OnStart() override;
    void OnUpdate() override;
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;

private:
    void Begin();
};

// Destroys its object `deadTime` seconds after it is created.
class EffectDeath : public orvel::Component {
public:
    float deadTime = 1.5f;
    void OnCreate() override;
};
