#pragma once
// A single-pass radial ("speed") blur around a centre in screen fractions.
#include "orvel/Math.h"
#include "shell/camera/PostEffectBase.h"

class RadialBlurEffect1 : public PostEffectBase {
public:
    float blurFactor = 0.05f;
    orvel::Vector2 blurCenter{0.5f, 0.5f};
    float blurCenterSize = 0;

    void OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) override;
    static void RegisterType();
};
