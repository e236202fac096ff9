/*
 * Turns a zoom distance into an offset from the target and places the camera by it after each
 * frame's updates. SetDist and ResetRotate recompute the offset, and the late update only applies
 * it. The curve base `param` is refreshed at start and in ResetRotate alone, so new distance or
 * height limits need a ResetRotate.
 */
#include "shell/camera/CameraCtrl.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "orvel/ComponentTypes.h"

using orvel::Vector3;

void CameraCtrl::UpdateParam() {
    // Without a zoom range the curve has no base; the height then stays minHeight + 1.
    param = maxDist > minDist ? std::pow(maxHeight, 1 / (maxDist - minDist)) : 1;
}

void CameraCtrl::OnStart() {
    UpdateParam();
    if (initDist >= minDist) SetDist(initDist);
    ResetRotate();
}

void CameraCtrl::ResetRotate() {
    UpdateParam();
    orvel::GameObject* t = targetObj.Get();
    if (!t) return;
    transform().SetEulerAngles(Vector3(0, cameraInitRotation, 0));
    // The rotation has to be set first, since forward() depends on it.
    transform().SetPosition(t->transform().position() - transform().forward() * minDist);
    UpdateOffset();
}

void CameraCtrl::SetDist(float value) {
    dist_ = std::clamp(value, minDist, maxDist);
    UpdateOffset();
}

void CameraCtrl::UpdateOffset() {
    orvel::GameObject* t = targetObj.Get();
    if (!t) return;
    Vector3 d = t->transform().position() - transform().position();
    d.y = 0;
    // A camera straight above its target has no horizontal direction, and normalizing zero would
    // spoil the offset; its own heading is used, then +z.
    if (glm::length(d) < 1e-6f) d = Vector3(transform().forward().x, 0, transform().forward().z);
    if (glm::length(d) < 1e-6f) d = Vector3(0, 0, 1);
    height = std::pow(param, dist_ - minDist) + minHeight;
    // The horizontal reach is dist_ + minDist, so 6 at distance 5.
    Vector3 n = glm::normalize(d) * (dist_ + minDist);
    lookVec = Vector3(n.x, -height, n.z);
}

void CameraCtrl::OnLateUpdate() {
    orvel::GameObject* t = targetObj.Get();
    if (!t) return;
    Vector3 p = t->transform().position();
    transform().SetPosition(p - lookVec);
    transform().LookAt(p + Vector3(0, minHeight, 0));
    if (blance < 0) {
        ++blance;
        // The new offset shows in the next frame, as this one's position is already set.
        SetDist(dist_ - 0.1f);
    } else if (blance > 0) {
        --blance;
        SetDist(dist_ + 0.1f);
    }
}

void CameraCtrl::RegisterType() {
    orvel::ComponentTypes::Register<CameraCtrl>("CameraCtrl")
        .ObjectField("targetObj", &CameraCtrl::targetObj)
        .Field("maxDist", &CameraCtrl::maxDist)
        .Field("minDist", &CameraCtrl::minDist)
        .Field("maxHeight", &CameraCtrl::maxHeight)
        .Field("minHeight", &CameraCtrl::minHeight)
        .Field("cameraInitRotation", &CameraCtrl::cameraInitRotation)
        .Field("initDist", &CameraCtrl::initDist)
        .Field("traceDist", &CameraCtrl::traceDist);
}
