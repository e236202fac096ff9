#pragma once
// Colour grading: white balance, hue, saturation and contrast baked into a 1024 x 32 lookup
// table (32 slices of 32 x 32) regenerated before every frame, so that tweened parameters show
// at once; exposure multiplies the image by 2^exposure.
#include <memory>

#include "orvel/Math.h"
#include "orvel/render/RenderTexture.h"
#include "shell/camera/PostEffectBase.h"

// White balance factors for a temperature and tint (about -100..100 each): through CIE xy
// chromaticity of the shifted illuminant and the CAT02 LMS matrix; (0, 0) gives about (1, 1, 1).
orvel::Vector3 CalculateColorBalance(float temperature, float tint);
// The y chromaticity of a standard illuminant with this x.
float StandardIlluminantY(float x);
// LMS cone response of a chromaticity (x, y) with luminance 1.
orvel::Vector3 CIExyToLMS(float x, float y);

class ColorGrading : public PostEffectBase {
public:
    float exposure = 0;     // stops
    float temperature = 0;
    float tint = 0;
    float HUE = 0;          // degrees
    float saturation = 1;
    float contrast = 1;

    std::shared_ptr<orvel::Material> _mat;   // the lookup-table generator
    orvel::RenderTexturePtr tex;             // the lookup table, named "ColorGrading"

    void GenerateLut();

    void OnEnable() override;
    void OnDisable() override;
    void OnPreRender() override { GenerateLut(); }
    void OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) override;
    static void RegisterType();
};
