/*
 * Positions a camera rig in two ways: UpdateCamera computes the eye's place from the zoom
 * distance, while OnLateUpdate only follows the targets and turns the eye to the look node. Init
 * has to run first, because it finds the camera and the look node; without both of them the eye is
 * not placed. The first start goes through ResetRotate and SetDist, which both end in
 * UpdateCamera.
 */
#include "shell/camera/StoryCamera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/render/BlurEffect.h"
#include "orvel/render/Camera.h"
#include "shell/camera/FieldOfViewAnim.h"
#include "shell/camera/RadialBlurEffect1.h"
#include "tween/Tween.h"

using orvel::Transform;
using orvel::Vector3;

Transform* StoryCamera::eye() const { return eye_ ? &eye_->transform() : nullptr; }
Transform* StoryCamera::look() const { return look_ ? &look_->transform() : nullptr; }

void StoryCamera::Init() {
    orvel::Camera* camera = gameObject().GetComponentInChildren<orvel::Camera>(true);
    cam = camera;
    if (camera) {
        initCamFar = camera->farClipPlane;
        eye_ = &camera->gameObject();
        blurEff = camera->gameObject().GetComponent<orvel::BlurEffect>();
        radialBlurEff = camera->gameObject().GetComponent<RadialBlurEffect1>();
    }
    Transform* lookNode = transform().Find("look");
    // Only a direct child counts as the look node; a node of that name with another parent is
    // ignored.
    look_ = lookNode && lookNode->parent() == &transform() ? &lookNode->gameObject() : nullptr;
    fovAnim = gameObject().GetComponentInChildren<FieldOfViewAnim>(true);
    SetCullingMask(orvel::LayerMask::NameToLayer("hideden_layer"), false);
}

void StoryCamera::OnStart() { PlaceAtStart(); }

// The rig starts at the full distance, replacing whatever dist_ held. Later calls do nothing, so
// they cannot undo a zoom made since.
void StoryCamera::PlaceAtStart() {
    if (placed_) return;
    placed_ = true;
    ResetRotate();
    SetDist(maxDist);
}

void StoryCamera::SetDist(float value) {
    dist_ = std::clamp(value, 0.0f, maxDist);
    UpdateCamera();
}

void StoryCamera::ResetRotate() {
    param = std::pow(maxHeight, 1 / maxDist);
    transform().SetLocalEulerAngles(Vector3(0, cameraInitRotation, 0));
    Transform* e = eye();
    Transform* l = look();
    if (!e || !l) return;
    // Tweens still running on the two nodes would move them away from the standard placement
    // again.
    tween::KillByTarget(l);
    tween::KillByTarget(e);
    l->SetLocalPosition(Vector3(0, 0, 0));
    // One unit behind the look node is enough: UpdateCamera takes only the direction from it and
    // sets the real distance itself.
    e->SetLocalPosition(Vector3(0, 0, -1));
    UpdateCamera();
}

void StoryCamera::UpdateCamera() {
    Transform* e = eye();
    Transform* l = look();
    if (!e || !l) return;
    Vector3 d = l->position() - e->position();
    d.y = 0;
    // With the eye straight above the look node there is no viewing direction: keep the rig's.
    if (glm::length(d) < 1e-6f) d = Vector3(transform().forward().x, 0, transform().forward().z);
    // A rig facing straight up or down has no horizontal direction either, and normalizing a zero
    // vector would give NaN.
    if (glm::length(d) < 1e-6f) d = Vector3(0, 0, 1);
    // The height grows exponentially with the distance. With the defaults param is 8^(1/6.5),
    // about 1.377: distance 0 gives height 1, 5 gives about 4.95 and 6.5 gives 8.
    height = std::clamp(std::pow(param, dist_), 0.0f, maxHeight);
    Vector3 n = glm::normalize(d) * (dist_ + offsetDist);
    e->SetPosition(l->position() - Vector3(n.x, -height, n.z));
    Aim();
}

void StoryCamera::Aim() {
    Transform* e = eye();
    Transform* l = look();
    if (e && l) e->LookAt(l->TransformPoint(Vector3(0, offsetHeight, 0)));
}

// The root moves first because it carries its child, the look node; pinning comes next and aiming
// last, when both ends are final. UpdateCamera is not called here, so an eye moved by a script
// keeps its place.
void StoryCamera::OnLateUpdate() {
    if (orvel::GameObject* t = target.Get()) transform().SetPosition(t->transform().position());
    if (Transform* e = eye(); e && eyeTarget) e->SetPosition(eyeTarget->transform().position());
    if (Transform* l = look(); l && lookTarget) l->SetPosition(lookTarget->transform().position());
    Aim();
}

void StoryCamera::SetCullingMask(int layer, bool value) {
    orvel::Camera* c = cam.Get();
    if (!c || layer < 0 || layer > 31) return;
    uint32_t mask = uint32_t(c->cullingMask);
    // The unsigned mask lets layer 31 use the top bit. Hiding layer 3 clears the bit of value 8
    // and leaves the others alone.
    mask = value ? mask | (1u << layer) : mask & ~(1u << layer);
    c->cullingMask = int(mask);
}

void StoryCamera::RegisterType() {
    orvel::ComponentTypes::Register<StoryCamera>("StoryCamera")
        .ObjectField("target", &StoryCamera::target)
        .ObjectField("eyeTarget", &StoryCamera::eyeTarget)
        .ObjectField("lookTarget", &StoryCamera::lookTarget)
        .Field("maxDist", &StoryCamera::maxDist)
        .Field("maxHeight", &StoryCamera::maxHeight)
        .Field("offsetDist", &StoryCamera::offsetDist)
        .Field("offsetHeight", &StoryCamera::offsetHeight)
        .Field("cameraInitRotation", &StoryCamera::cameraInitRotation)
        .Field(orvel::FieldInfo{"dist", orvel::FieldKind::Float,
                                [](const orvel::Component& c) { return orvel::FieldValue(double(static_cast<const StoryCamera&>(c).dist())); },
                                [](orvel::Component& c, const orvel::FieldValue& v) {
                                    // Going through SetDist clamps the value to the maxDist held
                                    // at that moment and moves the eye.
                                    static_cast<StoryCamera&>(c).SetDist(float(std::get<double>(v)));
                                }});
}
