#pragma once
// Small components that make actors and props move on their own: HorseCtrl keeps a rider's model
// on the saddle of its mount, GodWeaponRotate spins a weapon by character class, AniTranPosY bobs
// an object up and down.
#include <any>
#include <string_view>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Math.h"

class HorseCtrl : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> modelTr;  // the rider's "Model"
    orvel::Ref<orvel::GameObject> rideTr;   // the mount's "ride"
    void OnUpdate() override;
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;
};

class GodWeaponRotate : public orvel::Component {
public:
    int profession = 0;  // 1, 3: spin about the left axis; 2: about the up axis; others: still
    void SetModelAngle(int pro);
    void OnUpdate() override;
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;
};

class AniTranPosY : public orvel::Component {
public:
    float JuLi = 0.5f;     // half the range
    float BianShu = 0.1f;  // random extra range, 0 to this
    float PinLv = 1;       // units per second
    orvel::Vector3 chuShiPos{0, 0, 0};
    float zuiDaPosY = 0;
    float zuiXiaoPosY = 0;
    bool IsUp = false;     // while true it moves down
    void OnStart() override;
    void OnUpdate() override;
};
