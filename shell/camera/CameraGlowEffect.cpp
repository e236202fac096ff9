/*
 * Draws the camera image through a tinted material, or copies it unchanged when there is none. The
 * material is built from the shader on first demand, by setting a colour or by rendering, and
 * dropped when the component is disabled.
 */
#include "shell/camera/CameraGlowEffect.h"

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/assets/Shader.h"
#include "orvel/render/Graphics.h"

// Null as long as there is no shader, so callers must test the result. The component owns the
// material; the pointer must not be kept past OnDisable.
orvel::Material* CameraGlowEffect::material() {
    if (!curMaterial_ && curShader) {
        curMaterial_ = std::make_shared<orvel::Material>(curShader);
        curMaterial_->hideFlags = orvel::kHideAndDontSave;
    }
    return curMaterial_.get();
}

void CameraGlowEffect::SetColor(const orvel::Color& color) {
    // Stored before the material is asked for, so a colour given ahead of the shader is kept and
    // OnStart can pass it on.
    color_ = color;
    if (orvel::Material* m = material()) m->SetColor("_GlowColor", color_);
}

void CameraGlowEffect::OnStart() {
    if (!orvel::SystemInfo::supportsImageEffects()) {
        SetEnabled(false);
        return;
    }
    if (!curShader || !curShader->isSupported()) SetEnabled(false);
    SetColor(color_);
}

void CameraGlowEffect::OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) {
    // Never on a device without image effects, not even in the frame before its start.
    orvel::Material* m = orvel::SystemInfo::supportsImageEffects() && curShader ? material() : nullptr;
    if (m) orvel::Graphics::Blit(&source, &destination, *m);
    else orvel::Graphics::Blit(&source, &destination);
}

void CameraGlowEffect::RegisterType() {
    orvel::ComponentTypes::Register<CameraGlowEffect>("CameraGlowEffect")
        .Field(orvel::FieldInfo{"curShader", orvel::FieldKind::String,
                                [](const orvel::Component& c) {
                                    // The shader is saved by name, with an empty name for none,
                                    // and looked up again when the field is set.
                                    auto& s = static_cast<const CameraGlowEffect&>(c).curShader;
                                    return orvel::FieldValue(s ? s->shaderName() : std::string());
                                },
                                [](orvel::Component& c, const orvel::FieldValue& v) {
                                    static_cast<CameraGlowEffect&>(c).curShader = orvel::Shader::Find(std::get<std::string>(v));
                                }})
        .Field(orvel::FieldInfo{"color", orvel::FieldKind::Color,
                                [](const orvel::Component& c) { return orvel::FieldValue(static_cast<const CameraGlowEffect&>(c).Color()); },
                                [](orvel::Component& c, const orvel::FieldValue& v) {
                                    // Goes through SetColor rather than the member so that the
                                    // material gets the colour too.
                                    static_cast<CameraGlowEffect&>(c).SetColor(std::get<orvel::Color>(v));
                                }});
}
