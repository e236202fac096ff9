/*
 * Sends the fog values to global shader vectors and the glow colour to a glow effect. Changed
 * fields have no effect until Refresh runs; the globals are shared, so the last component
 * refreshed wins.
 */
#include "shell/camera/HeightFog.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/assets/Shader.h"
#include "shell/camera/CameraGlowEffect.h"

void HeightFog::Refresh() {
    if (auto* glow = gameObject().GetComponentInChildren<CameraGlowEffect>(true)) glow->SetColor(glowColor);
    // Bottom travels in z and top in w; the defaults give (0, 0, -5, 0).
    orvel::Shader::SetGlobalVector("_FogParam", orvel::Vector4(0, 0, m_fogDistanceBottom, m_fogDistanceTop));
    const orvel::Color& c = m_fogHeightColor;
    orvel::Shader::SetGlobalVector("_FogHeightColor", orvel::Vector4(c.r, c.g, c.b, c.a));
}

void HeightFog::RegisterType() {
    orvel::ComponentTypes::Register<HeightFog>("HeightFog")
        .Field("glowColor", &HeightFog::glowColor)
        .Field("m_fogHeightColor", &HeightFog::m_fogHeightColor)
        .Field("m_fogDistanceBottom", &HeightFog::m_fogDistanceBottom)
        .Field("m_fogDistanceTop", &HeightFog::m_fogDistanceTop);
}
