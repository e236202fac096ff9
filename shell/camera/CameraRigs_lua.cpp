// Script glue of the camera rigs: StoryCamera (with its effect operations), MainCamera and
// CameraCtrl.
#include <optional>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/render/Camera.h"
#include "shell/camera/CameraCtrl.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/StoryCamera.h"

namespace {

using orvel::GameObject;
using orvel::Transform;

// Binds three camera components to the script classes StoryCamera, MainCamera and CameraCtrl. The
// free functions take the component as their first argument and adapt what the class members don't
// offer in a bindable form: object references become raw pointers, and omitted script arguments
// get their defaults. LuaExport_CameraRigs then registers them together with the directly bound
// members, and MainCamera names StoryCamera as its base instead of repeating the rig's entries.
GameObject* Target(StoryCamera& c) { return c.target.Get(); }
void SetTarget(StoryCamera& c, GameObject* go) { c.target = go; }
// The rig stores a GameObject but scripts work with its Transform, so the reference is tested
// first: an unset target reads as null instead of being dereferenced.
Transform* EyeTarget(StoryCamera& c) { return c.eyeTarget ? &c.eyeTarget->transform() : nullptr; }
// Null clears the reference, which unpins the eye.
void SetEyeTarget(StoryCamera& c, Transform* t) { c.eyeTarget = t ? &t->gameObject() : nullptr; }
Transform* LookTarget(StoryCamera& c) { return c.lookTarget ? &c.lookTarget->transform() : nullptr; }
void SetLookTarget(StoryCamera& c, Transform* t) { c.lookTarget = t ? &t->gameObject() : nullptr; }
Transform* Eye(StoryCamera& c) { return c.eye(); }
Transform* Look(StoryCamera& c) { return c.look(); }
orvel::Camera* Cam(StoryCamera& c) { return c.cam.Get(); }
float Dist(StoryCamera& c) { return c.dist(); }
// Goes through the rig's SetDist, so a script may read back another value than it assigned: with
// maxDist 6.5, assigning 10 gives 6.5.
void SetDist(StoryCamera& c, float d) { c.SetDist(d); }
// A bound function pointer carries no default arguments, so the -1 of the C++ declaration is
// repeated here; keep the two equal.
void PlayBlurAnim(StoryCamera& c, float from, float to, std::optional<float> duration) {
    c.PlayBlurAnim(from, to, duration.value_or(-1));
}
bool EnableColorGrading(StoryCamera& c, bool enable, std::optional<bool> isReset) {
    return c.EnableColorGrading(enable, isReset.value_or(false));
}
// Only the duration may be left out (1 then); the six grading values have to be passed on every
// call.
void TweenColorGrading(StoryCamera& c, float exposure, float temperature, float tint, float hue, float saturation,
                       float contrast, std::optional<float> duration) {
    c.TweenColorGrading(exposure, temperature, tint, hue, saturation, contrast, duration.value_or(1));
}

MainCamera* Inst() { return MainCamera::inst(); }
void SetInst(MainCamera* rig) { MainCamera::SetInst(rig); }
StoryCamera* StoryInst() { return MainCamera::storyInst(); }
// Gives the storyInst property a setter that drops the value; the cut-scene rig comes and goes
// through switchCamera.
void IgnoreStory(StoryCamera*) {}
orvel::Camera* InUse() { return MainCamera::camera(); }
void IgnoreCamera(orvel::Camera*) {}

GameObject* CtrlTarget(CameraCtrl& c) { return c.targetObj.Get(); }
void SetCtrlTarget(CameraCtrl& c, GameObject* go) { c.targetObj = go; }
float CtrlDist(CameraCtrl& c) { return c.dist(); }
// Unlike the story rig, the lower limit is minDist, not 0: with the default limits 1 and 5,
// assigning 0.5 reads back as 1.
void SetCtrlDist(CameraCtrl& c, float d) { c.SetDist(d); }

}  // namespace

void LuaExport_CameraRigs(lua_State* L) {
    // Field entries write the member directly. Changing maxDist therefore doesn't call SetDist;
    // assign dist afterwards to have it clamped to the new limit.
    lua::Class<StoryCamera>(L, "StoryCamera")
        .Base<orvel::Component>()
        .Method<&StoryCamera::ResetRotate>("ResetRotate")
        .Method<&StoryCamera::PlayFovAnim>("PlayFovAnim")
        .Method<&StoryCamera::SetCullingMask>("SetCullingMask")
        .Method<&StoryCamera::SetFarClip>("SetFarClip")
        .Method<&StoryCamera::SetBlur>("SetBlur")
        .Method<&PlayBlurAnim>("PlayBlurAnim")
        .Method<&StoryCamera::SetCamBlur>("SetCamBlur")
        .Method<&EnableColorGrading>("EnableColorGrading")
        .Method<&TweenColorGrading>("TweenColorGrading")
        .Property<&Target, &SetTarget>("target")
        .Property<&EyeTarget, &SetEyeTarget>("eyeTarget")
        .Property<&LookTarget, &SetLookTarget>("lookTarget")
        .Field<&StoryCamera::maxDist>("maxDist")
        .Field<&StoryCamera::maxHeight>("maxHeight")
        .Field<&StoryCamera::offsetDist>("offsetDist")
        .Field<&StoryCamera::offsetHeight>("offsetHeight")
        .Field<&StoryCamera::cameraInitRotation>("cameraInitRotation")
        .Property<&Eye>("eye")
        .Property<&Look>("look")
        .Property<&Cam>("cam")
        .Property<&Dist, &SetDist>("dist")
        .Register();

    // storyInst and camera are computed: assigning them does nothing.
    lua::Class<MainCamera>(L, "MainCamera")
        .Base<StoryCamera>()
        .Static<&MainCamera::switchCamera>("switchCamera")
        .StaticProperty<&Inst, &SetInst>("inst")
        .StaticProperty<&StoryInst, &IgnoreStory>("storyInst")
        .StaticProperty<&InUse, &IgnoreCamera>("camera")
        .Register();

    // param, blance and lookVec are not exported, so scripts zoom through dist.
    lua::Class<CameraCtrl>(L, "CameraCtrl")
        .Base<orvel::Component>()
        .Method<&CameraCtrl::ResetRotate>("ResetRotate")
        .Property<&CtrlTarget, &SetCtrlTarget>("targetObj")
        .Field<&CameraCtrl::maxDist>("maxDist")
        .Field<&CameraCtrl::minDist>("minDist")
        .Field<&CameraCtrl::maxHeight>("maxHeight")
        .Field<&CameraCtrl::minHeight>("minHeight")
        .Field<&CameraCtrl::cameraInitRotation>("cameraInitRotation")
        .Field<&CameraCtrl::initDist>("initDist")
        .Field<&CameraCtrl::height>("height")
        .Field<&CameraCtrl::traceDist>("traceDist")
        .Property<&CtrlDist, &SetCtrlDist>("dist")
        .Register();
}
