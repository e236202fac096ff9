/*
 * Registers the engine's render types and then each camera and effect component through its own
 * static RegisterType. A component added to this folder needs a call here to be registered along
 * with them.
 */
#include "shell/camera/CameraTypes.h"

#include "orvel/render/RenderTypes.h"
#include "shell/camera/CameraCtrl.h"
#include "shell/camera/CameraGlowEffect.h"
#include "shell/camera/HeightFog.h"
#include "shell/camera/TransparentControl.h"
#include "shell/camera/ColorGrading.h"
#include "shell/camera/FieldOfViewAnim.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/RadialBlurEffect.h"
#include "shell/camera/RadialBlurEffect1.h"
#include "shell/camera/ShakeCamera.h"
#include "shell/camera/StoryCamera.h"

void RegisterCameraTypes() {
    orvel::RegisterRenderTypes();
    StoryCamera::RegisterType();
    // Its registration names StoryCamera as base, which is why that one is registered just before.
    MainCamera::RegisterType();
    CameraCtrl::RegisterType();
    FieldOfViewAnim::RegisterType();
    RadialBlurEffect1::RegisterType();
    RadialBlurEffect::RegisterType();
    ColorGrading::RegisterType();
    ShakeCamera::RegisterType();
    CameraGlowEffect::RegisterType();
    HeightFog::RegisterType();
    TransparentControl::RegisterType();
}
