/*
 * Holds fog and ambient light values in one Settings object per engine, which the static accessors
 * read and write directly. Setters store what they are given without clamping, and getters return
 * copies, so changing a returned colour has no effect until it is set again.
 */
#include "orvel/render/RenderSettings.h"

#include "orvel/Engine.h"

namespace orvel {
namespace {
struct Settings {
    // Fog starts off while the other fog values already hold defaults, so SetFog(true) alone takes
    // effect with those.
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStart = 0;
    float fogEnd = 300;
    Color ambient{0.2f, 0.2f, 0.2f, 1};
};
// Looked up on each call rather than cached, so the accessors follow whichever engine is current.
Settings& S() { return Engine::Current().Statics<Settings>(); }
}  // namespace

bool RenderSettings::fog() { return S().fog; }
void RenderSettings::SetFog(bool on) { S().fog = on; }
Color RenderSettings::fogColor() { return S().fogColor; }
void RenderSettings::SetFogColor(const Color& color) { S().fogColor = color; }
FogMode RenderSettings::fogMode() { return S().fogMode; }
void RenderSettings::SetFogMode(FogMode mode) { S().fogMode = mode; }
float RenderSettings::fogDensity() { return S().fogDensity; }
void RenderSettings::SetFogDensity(float density) { S().fogDensity = density; }
float RenderSettings::fogStartDistance() { return S().fogStart; }
void RenderSettings::SetFogStartDistance(float distance) { S().fogStart = distance; }
float RenderSettings::fogEndDistance() { return S().fogEnd; }
void RenderSettings::SetFogEndDistance(float distance) { S().fogEnd = distance; }
Color RenderSettings::ambientLight() { return S().ambient; }
void RenderSettings::SetAmbientLight(const Color& color) { S().ambient = color; }

}  // namespace orvel
