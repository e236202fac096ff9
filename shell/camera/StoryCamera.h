#pragma once
// A camera rig: the root follows `target`, its direct child "look" is the point the camera aims
// at, and the camera's own node (the eye) sits behind and above the look node at a zoom
// distance `dist`. Scripts move the eye and look nodes for scripted shots (directly or with
// tweens); ResetRotate restores the standard placement. Every rig also offers the presentation
// effects (far clip, radial and full-screen blur, colour grading, field of view) in
// StoryCameraEffects.cpp.
#include "orvel/Component.h"
#include "orvel/GameObject.h"

namespace orvel {
class Camera;
class BlurEffect;
}  // namespace orvel
class FieldOfViewAnim;
class RadialBlurEffect1;

class StoryCamera : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> target;      // the root follows it
    orvel::Ref<orvel::GameObject> eyeTarget;   // when set, the eye is pinned to it
    orvel::Ref<orvel::GameObject> lookTarget;  // when set, the look node is pinned to it
    float maxDist = 6.5f;
    float maxHeight = 8;
    float offsetDist = 3;
    float offsetHeight = 1;
    float cameraInitRotation = 0;
    float height = 0;  // the last eye height placed
    float param = 1;   // height curve base: maxHeight ^ (1 / maxDist)

    // Found by the set-up.
    orvel::Ref<orvel::Camera> cam;
    orvel::Ref<FieldOfViewAnim> fovAnim;
    orvel::Ref<orvel::BlurEffect> blurEff;
    orvel::Ref<RadialBlurEffect1> radialBlurEff;
    float initCamFar = 0;

    orvel::Transform* eye() const;
    orvel::Transform* look() const;
    float dist() const { return dist_; }
    // Clamped to [0, maxDist]; the eye is placed again.
    void SetDist(float value);

    // The rig's yaw and the eye's standard placement.
    void ResetRotate();
    // Shows (true) or hides (false) layer 0..31 on the camera; other numbers change nothing.
    void SetCullingMask(int layer, bool value);
    // Places the eye behind and above the look node for the current distance.
    void UpdateCamera();

    // Effects (StoryCameraEffects.cpp).
    void SetFarClip(bool open);
    void SetBlur(bool enabled, float blurFactor, float centerSize);
    void PlayBlurAnim(float blurFactorStart, float blurFactorEnd, float duration = -1);
    void SetCamBlur(bool enabled);
    bool EnableColorGrading(bool enable, bool isReset = false);
    void TweenColorGrading(float exposure, float temperature, float tint, float hue, float saturation, float contrast,
                           float duration = 1);
    void PlayFovAnim(float dealy, float duration, float fov);

    void OnCreate() override { Init(); }
    void OnStart() override;
    void OnLateUpdate() override;

    static void RegisterType();

protected:
    // Finds the camera, the look node and the effects; hides the layer "hideden_layer".
    void Init();
    // The placement a rig takes when it first becomes active (once).
    void PlaceAtStart();
    friend class MainCamera;

private:
    void Aim();
    orvel::Ref<orvel::GameObject> eye_, look_;
    float dist_ = 5;
    bool placed_ = false;
};
