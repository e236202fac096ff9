/*
 * Scrolls textures by setting a material's texture offset each frame. UVmove_tile derives the
 * offset from total game time and so stores none, while the other two add up frame times.
 * Materials are looked up on creation, start or enabling rather than per frame, and without one
 * nothing is drawn differently.
 */
#include "shell/actors/UVScrollers.h"

#include "orvel/GameObject.h"
#include "orvel/Time.h"
#include "orvel/assets/Texture.h"
#include "orvel/render/Renderer.h"

void UVmove_tile::TakeMaterial() {
    if (_Material) return;
    if (auto* r = gameObject().GetComponent<orvel::Renderer>()) _Material = r->material();
}

void UVmove_tile::OnStart() { TakeMaterial(); }

void UVmove_tile::OnEnable() {
    // Enabling may come before OnStart, so the material is fetched here as well.
    TakeMaterial();
    if (!gameObject().GetComponent<orvel::Renderer>() || !_Material) return;
    // The mode is set on the texture itself, so it also applies to other materials using that
    // texture.
    if (auto texture = _Material->mainTexture())
        texture->wrapMode = Tile ? orvel::TextureWrapMode::Repeat : orvel::TextureWrapMode::Clamp;
}

void UVmove_tile::OnUpdate() {
    if (!_Material) return;
    float t = float(orvel::Time::time());
    _Material->SetTextureOffset("_MainTex", {t * m_SpeedU, t * m_SpeedV});
}

void uvAnimation02::OnStart() {
    auto* r = gameObject().GetComponent<orvel::Renderer>();
    render = r;
    if (r) materials = r->materials();
}

void uvAnimation02::OnLateUpdate() {
    // Advances even while the renderer is off, so the pattern reappears where it would have been.
    uvOffset += uvAnimationRate * float(orvel::Time::deltaTime());
    auto* r = render.Get();
    if (r && r->enabled() && materialIndex >= 0 && materialIndex < int(materials.size()) && materials[size_t(materialIndex)])
        materials[size_t(materialIndex)]->SetTextureOffset(textureName, uvOffset);
}

void UVAnimation::OnCreate() {
    auto* r = gameObject().GetComponent<orvel::Renderer>();
    _renderer = r;
    if (!r) return SetEnabled(false);
    if (r->sharedMaterial()) r->material()->SetColor("_TintColor", matDefaultColor);
}

void UVAnimation::OnStart() {
    auto* r = _renderer.Get();
    if (!r) return;
    _mat = r->material();
    m_offset = uvDefaultOffset;
    m_tiling = uvDefaultTiling;
    if (!_mat) return;
    _mat->SetTextureOffset("_MainTex", m_offset);
    _mat->SetTextureScale("_MainTex", m_tiling);
}

void UVAnimation::OnUpdate() {
    if (uvOffsetSpeed == orvel::Vector2(0, 0) || !_mat) return;
    float dt = float(pauseTimer ? orvel::Time::deltaTime() : orvel::Time::unscaledDeltaTime());
    for (int axis = 0; axis < 2; ++axis) {
        float& v = m_offset[axis];
        v += uvOffsetSpeed[axis] * dt;
        // A shift by 1 looks the same on a repeating texture, so 0.98 + 0.05 = 1.03 can become
        // 0.03, which keeps the number small.
        if (v > 1) v -= 1;
        else if (v < -1) v += 1;
    }
    _mat->SetTextureOffset("_MainTex", m_offset);
}
