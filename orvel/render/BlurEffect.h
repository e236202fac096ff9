#pragma once
// The engine's standard full-screen blur: a box blur whose radius in pixels grows with
// `blurSize` (0 leaves the image as it is), repeated `blurIterations` times.
#include "orvel/render/ImageEffect.h"

namespace orvel {

class BlurEffect : public ImageEffect {
public:
    float blurSize = 3;     // 0..10
    int blurIterations = 2; // 1..4

    void OnRenderImage(RenderTexture& source, RenderTexture& destination) override;
    static void RegisterType();
};

}  // namespace orvel
