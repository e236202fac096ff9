#pragma once
// A two-pass radial blur: the image is blurred at a reduced size (1 / 2^downSampleFactor of
// each side) and blended with the sharp image by lerpFactor.
#include "orvel/Math.h"
#include "shell/camera/PostEffectBase.h"

class RadialBlurEffect : public PostEffectBase {
public:
    float blurFactor = 0.1f;
    float lerpFactor = 0.5f;
    int downSampleFactor = 2;
    orvel::Vector2 blurCenter{0.5f, 0.5f};

    void OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) override;
    static void RegisterType();
};
