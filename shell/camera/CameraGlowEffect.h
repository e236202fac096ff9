#pragma once
// A tinted glow pass over the camera's image. It switches itself off on a device without image
// effects, or without a usable shader.
#include <memory>

#include "orvel/Math.h"
#include "orvel/render/ImageEffect.h"
#include "orvel/render/Material.h"

namespace orvel {
class Shader;
}

class CameraGlowEffect : public orvel::ImageEffect {
public:
    std::shared_ptr<orvel::Shader> curShader;

    // Made on first use from curShader, hidden and not saved.
    orvel::Material* material();
    const orvel::Color& Color() const { return color_; }
    void SetColor(const orvel::Color& color);

    void OnStart() override;
    void OnDisable() override { curMaterial_.reset(); }
    void OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) override;
    static void RegisterType();

private:
    orvel::Color color_{0, 0, 0, 0};
    std::shared_ptr<orvel::Material> curMaterial_;
};
