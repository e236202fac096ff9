#pragma once
// Shapes drawn with a line renderer on their own object: trail_test_v2 (a wavy ribbon following
// its node), UVChainLightning (a bolt between two nodes, new every frame), LineRebdererAni (a
// swaying rope); helper_line only draws in the editor.
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Math.h"
#include "orvel/anim/AnimationCurve.h"

namespace orvel {
class LineRenderer;
}

class trail_test_v2 : public orvel::Component {
public:
    int vertexCount = 5;
    float trailLength = 5;
    float startPhase = 0;  // degrees
    float Anispeed = 5;
    float ani_offset = 0.5f;
    orvel::AnimationCurve ac;  // amplitude along the ribbon, 0 at the node to 1 at the end
    float fallowPosSpeed = 10;
    float fallowRoatSpeed = 10;
    float ani_fudu = 0.2f;
    float a = 0;
    float a_cycle = 0;
    orvel::Ref<orvel::LineRenderer> lineR;
    std::vector<orvel::Vector3> helpers;
    std::vector<orvel::Quaternion> helpersQ;
    void OnStart() override;
    void OnUpdate() override;
};

class helper_line : public orvel::Component {
public:
    std::vector<orvel::Ref<orvel::GameObject>> helpers;  // editor drawing only
};

class UVChainLightning : public orvel::Component {
public:
    float detail = 1;
    float displacement = 15;
    orvel::Ref<orvel::GameObject> target;
    orvel::Ref<orvel::GameObject> start;
    float yOffset = 0;
    orvel::Ref<orvel::LineRenderer> _lineRender;
    std::vector<orvel::Vector3> _linePosList;
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Collect(orvel::Vector3 p, orvel::Vector3 q, float d, int depth);
};

class LineRebdererAni : public orvel::Component {
public:
    int lengthOfLineRenderer = 20;
    orvel::Vector3 DingDian{0, 0, 0};  // offset from the first point to the last
    orvel::Vector3 SuiJi{0, 0, 0};     // random jitter per axis
    orvel::Vector3 PingPong{0, 0, 0};  // wave amplitude per axis
    float GenSuiSpeed = 3;
    float RaoDongSpeed = 0.1f;
    bool Follow = false;
    float DingDianJuli = 1;
    orvel::Ref<orvel::LineRenderer> lineR;
    std::vector<orvel::Vector3> posDian;
    void OnStart() override;
    void OnUpdate() override;

private:
    double startTime_ = 0;
};
