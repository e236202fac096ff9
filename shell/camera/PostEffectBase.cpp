/*
 * Builds an effect's material from its shader on the first draw that finds the shader usable, then
 * reuses it. Setting the shader field drops the cached material, since _Material would otherwise
 * go on returning the one made from the old shader.
 */
#include "shell/camera/PostEffectBase.h"

#include "orvel/assets/Shader.h"
#include "orvel/render/Graphics.h"

orvel::Material* PostEffectBase::_Material() {
    if (!material_) {
        // A failed attempt is not remembered: the shader is tested again on the next call.
        if (!shader || !shader->isSupported()) return nullptr;
        material_ = std::make_shared<orvel::Material>(shader);
        material_->hideFlags = orvel::kDontSave;
    }
    return material_.get();
}

void PostEffectBase::BlitOrCopy(orvel::RenderTexture& source, orvel::RenderTexture& destination, int pass) {
    if (orvel::Material* m = _Material()) orvel::Graphics::Blit(&source, &destination, *m, pass);
    else orvel::Graphics::Blit(&source, &destination);
}

orvel::FieldInfo PostEffectShaderField() {
    return orvel::FieldInfo{
        "shader", orvel::FieldKind::String,
        [](const orvel::Component& c) {
            auto& s = static_cast<const PostEffectBase&>(c).shader;
            return orvel::FieldValue(s ? s->shaderName() : std::string());
        },
        [](orvel::Component& c, const orvel::FieldValue& v) {
            auto& effect = static_cast<PostEffectBase&>(c);
            effect.shader = orvel::Shader::Find(std::get<std::string>(v));
            effect.ResetMaterial();
        }};
}
