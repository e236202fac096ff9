#pragma once
// The base of the image effects that draw through a material made from their shader. Without a
// material (no shader, or one the device does not support) they pass the image through.
#include <memory>

#include "orvel/ComponentTypes.h"
#include "orvel/render/ImageEffect.h"
#include "orvel/render/Material.h"

namespace orvel {
class Shader;
}

class PostEffectBase : public orvel::ImageEffect {
public:
    std::shared_ptr<orvel::Shader> shader;

    // The cached material, made on first use (marked not to be saved); null without a usable shader.
    orvel::Material* _Material();
    void ResetMaterial() { material_.reset(); }

protected:
    // Draws the source through the material, or copies it when there is none.
    void BlitOrCopy(orvel::RenderTexture& source, orvel::RenderTexture& destination, int pass = -1);
    std::shared_ptr<orvel::Material> material_;
};

// The "shader" field of an effect type: a shader name in content, found with Shader::Find.
orvel::FieldInfo PostEffectShaderField();
