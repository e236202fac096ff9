/*
 * Bakes the colour parameters into a lookup texture with one material, then draws the image
 * through a second one that reads the texture and applies exposure. Enabling finds the shader and
 * bakes a first table, each render bakes again, and disabling releases the table and its
 * generator.
 */
#include "shell/camera/ColorGrading.h"

#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/assets/Shader.h"
#include "orvel/render/Graphics.h"

using orvel::Vector3;
using orvel::Vector4;

// For x = 0.31271, the neutral white used below, this gives y of about 0.329.
float StandardIlluminantY(float x) { return 2.87f * x - 3 * x * x - 0.27509508f; }

Vector3 CIExyToLMS(float x, float y) {
    float Y = 1;
    // y divides here and below, so it must not be 0.
    float X = Y * x / y;
    float Z = Y * (1 - x - y) / y;
    float L = 0.7328f * X + 0.4296f * Y - 0.1624f * Z;
    float M = -0.7036f * X + 1.6975f * Y + 0.0061f * Z;
    float S = 0.0030f * X + 0.0136f * Y + 0.9834f * Z;
    return Vector3(L, M, S);
}

Vector3 CalculateColorBalance(float temperature, float tint) {
    float t1 = temperature / 55;
    float t2 = tint / 55;
    // Positive temperatures lower x by 0.05 per 55 units, negative ones raise it by 0.1: 55 gives
    // 0.26271, -55 gives 0.41271.
    float x = 0.31271f - t1 * (t1 < 0 ? 0.1f : 0.05f);
    float y = StandardIlluminantY(x) + t2 * 0.05f;
    Vector3 lms = CIExyToLMS(x, y);
    // The numerators are the LMS response of the neutral white, so the factors are the ratio of
    // neutral to shifted white.
    return Vector3(0.949237f / lms.x, 1.03542f / lms.y, 1.08728f / lms.z);
}

void ColorGrading::OnEnable() {
    shader = orvel::Shader::Find("Hidden/PostEffect/ColorGrading");
    ResetMaterial();
    GenerateLut();
}

void ColorGrading::OnDisable() {
    _mat.reset();
    tex.reset();
    ResetMaterial();
}

void ColorGrading::GenerateLut() {
    // Generator and table are made when missing and then reused, which also restores them after
    // OnDisable.
    if (!_mat) _mat = std::make_shared<orvel::Material>(orvel::Shader::Find("Hidden/PostEffect/GenerateLut"));
    if (!tex) {
        tex = std::make_shared<orvel::RenderTexture>(1024, 32, 0, orvel::RenderTextureFormat::ARGB32);
        tex->SetName("ColorGrading");
        tex->filterMode = orvel::FilterMode::Bilinear;
        tex->wrapMode = orvel::TextureWrapMode::Clamp;
    }
    // Slice count, half a texel in width (0.5 / 1024) and height (0.5 / 32), and the stretch from
    // 32 steps to 31 intervals; these must change together with the texture size.
    _mat->SetVector("_LutParams", Vector4(32, 1.0f / 2048, 1.0f / 64, 32.0f / 31));
    // Degrees become a fraction of a turn: 90 gives 0.25.
    _mat->SetFloat("_HueShift", HUE / 360);
    _mat->SetFloat("_Saturation", saturation);
    _mat->SetFloat("_Contrast", contrast);
    Vector3 balance = CalculateColorBalance(temperature, tint);
    _mat->SetVector("_Balance", Vector4(balance, 0));
    orvel::Graphics::Blit(nullptr, tex.get(), *_mat, 0);
}

void ColorGrading::OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) {
    // Also guarantees that `tex` exists for the size reads below.
    GenerateLut();
    if (orvel::Material* m = _Material()) {
        // exp(e * ln 2) is 2^e: one stop gives 2, minus one gives 0.5.
        m->SetFloat("_ExposureEV", std::exp(exposure * std::log(2.0f)));
        m->SetTexture("_LogLut", tex);
        m->SetVector("_LogLut_Params", Vector4(1.0f / float(tex->width()), 1.0f / float(tex->height()),
                                               float(tex->height() - 1), 0));
    }
    BlitOrCopy(source, destination);
}

void ColorGrading::RegisterType() {
    orvel::ComponentTypes::Register<ColorGrading>("ColorGrading")
        .Field("exposure", &ColorGrading::exposure)
        .Field("temperature", &ColorGrading::temperature)
        .Field("tint", &ColorGrading::tint)
        .Field("HUE", &ColorGrading::HUE)
        .Field("saturation", &ColorGrading::saturation)
        .Field("contrast", &ColorGrading::contrast);
}
