/*
 * Moves props from their own updates. The rider's model copies the mount's node every frame, the
 * weapon turns by frame time, and the bobbing object runs between two heights fixed at start. The
 * first two also end their work on the message "DeSpwan", which senders must spell exactly so.
 */
#include "shell/actors/Props.h"

#include "orvel/Time.h"
#include "shell/actors/ActorRandom.h"

void HorseCtrl::OnUpdate() {
    orvel::GameObject* model = modelTr.Get();
    orvel::GameObject* ride = rideTr.Get();
    // With either node missing, copying stops until something enables the component again.
    if (!model || !ride) return SetEnabled(false);
    auto& from = ride->transform();
    auto& to = model->transform();
    to.SetPosition(from.position());
    to.SetRotation(from.rotation());
    to.SetLocalScale(from.localScale());
}

bool HorseCtrl::ReceiveMessage(std::string_view message, const std::any&) {
    if (message != "DeSpwan") return false;
    modelTr.Reset();
    rideTr.Reset();
    SetEnabled(false);
    return true;
}

void GodWeaponRotate::SetModelAngle(int pro) {
    // Other professions keep the angles they have.
    profession = pro;
    if (pro == 3) transform().SetEulerAngles({0, 0, -45});
    else if (pro == 1) transform().SetEulerAngles({0, 0, 90});
}

void GodWeaponRotate::OnUpdate() {
    float step = 100 * float(orvel::Time::deltaTime());
    if (profession == 1 || profession == 3) transform().Rotate({-step, 0, 0});
    else if (profession == 2) transform().Rotate({0, step, 0});
}

bool GodWeaponRotate::ReceiveMessage(std::string_view message, const std::any&) {
    if (message != "DeSpwan") return false;
    orvel::Destroy(this);  // the weapon may be reused without it
    return true;
}

void AniTranPosY::OnStart() {
    JuLi += actors::RandomRange(0, BianShu);
    IsUp = actors::RandomValue() < 0.5f;
    chuShiPos = transform().position();
    // With a start height of 3 and JuLi grown to 0.55, the turning points are 3.55 and 2.45.
    zuiDaPosY = chuShiPos.y + JuLi;
    zuiXiaoPosY = chuShiPos.y - JuLi;
}

void AniTranPosY::OnUpdate() {
    float step = PinLv * float(orvel::Time::deltaTime());
    if (IsUp) {
        transform().Translate({0, -step, 0});
        // Just the limit ahead is tested, so overshooting it by part of a step flips the direction
        // once.
        if (transform().position().y <= zuiXiaoPosY) IsUp = false;
    } else {
        transform().Translate({0, step, 0});
        if (transform().position().y >= zuiDaPosY) IsUp = true;
    }
}
