#pragma once
// Texture scrolling on an object's own material: UVmove_tile (offset from the game clock),
// uvAnimation02 (a named texture of one material, after all updates) and UVAnimation (offset
// that wraps within -1..1, in scaled or unscaled time).
#include <string>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/render/Material.h"

namespace orvel {
class Renderer;
}

class UVmove_tile : public orvel::Component {
public:
    orvel::MaterialPtr _Material;  // the renderer's own material unless set
    float m_SpeedU = 0;
    float m_SpeedV = 0;
    bool Tile = true;  // the main texture repeats (else it is clamped)
    void OnStart() override;
    void OnEnable() override;
    void OnUpdate() override;

private:
    void TakeMaterial();
};

class uvAnimation02 : public orvel::Component {
public:
    int materialIndex = 0;
    std::string textureName = "_MainTex";
    orvel::Vector2 uvAnimationRate{1, 0};
    orvel::Vector2 uvOffset{0, 0};
    orvel::Ref<orvel::Renderer> render;
    std::vector<orvel::MaterialPtr> materials;
    void OnStart() override;
    void OnLateUpdate() override;
};

class UVAnimation : public orvel::Component {
public:
    bool pauseTimer = false;  // true: scaled time (stops with the game), false: unscaled
    orvel::Vector2 uvDefaultTiling{1, 1};
    orvel::Vector2 uvDefaultOffset{0, 0};
    orvel::Vector2 uvOffsetSpeed{0, 0};
    orvel::Color matDefaultColor{1, 1, 1, 1};
    orvel::Ref<orvel::Renderer> _renderer;
    orvel::MaterialPtr _mat;
    orvel::Vector2 m_offset{0, 0};
    orvel::Vector2 m_tiling{1, 1};
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override { _mat.reset(); }
};
