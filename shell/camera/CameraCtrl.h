#pragma once
// A simple follow camera on a camera object: it keeps an offset behind and above `targetObj`
// that grows with the zoom distance along its own height curve, and looks at a point
// `minHeight` above the target.
#include "orvel/Component.h"
#include "orvel/GameObject.h"

class CameraCtrl : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> targetObj;
    float maxDist = 5;
    float minDist = 1;
    float maxHeight = 7;
    float minHeight = 1;
    float cameraInitRotation = 0;
    float initDist = 0;  // applied at start when >= minDist
    float height = 0;
    float traceDist = 20;  // for the scripts; the camera does not use it
    float param = 1;
    int blance = 0;  // pending zoom steps of 0.1, one per frame (negative: closer)
    orvel::Vector3 lookVec{0, 0, 0};

    float dist() const { return dist_; }
    // Clamped to [minDist, maxDist]; the offset is recomputed.
    void SetDist(float value);
    void ResetRotate();

    void OnStart() override;
    void OnLateUpdate() override;

    static void RegisterType();

private:
    void UpdateParam();
    void UpdateOffset();
    float dist_ = 5;
};
