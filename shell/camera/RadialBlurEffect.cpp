/*
 * Blurs a shrunken copy of the image with pass 0, then draws the full-size source with pass 1,
 * which gets that copy as _BlurTex and the blend weight as _LerpFactor. The two temporary targets
 * serve a single call and are given back at its end. Without a usable material the image is copied
 * unchanged.
 */
#include "shell/camera/RadialBlurEffect.h"

#include <algorithm>

#include "orvel/ComponentTypes.h"
#include "orvel/render/Graphics.h"

void RadialBlurEffect::OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) {
    orvel::Material* m = _Material();
    if (!m) {
        orvel::Graphics::Blit(&source, &destination);
        return;
    }
    // Shifts beyond the size of a side would make empty targets.
    int shift = std::clamp(downSampleFactor, 0, 12);
    // At the default factor 2 a 1920x1080 image shrinks to 480x270. At 12 the height would be 1080
    // >> 12 = 0, so it is raised to 1.
    int w = std::max(1, source.width() >> shift), h = std::max(1, source.height() >> shift);
    auto small = orvel::RenderTexture::GetTemporary(w, h, 0, source.format());
    auto blurred = orvel::RenderTexture::GetTemporary(w, h, 0, source.format());
    orvel::Graphics::Blit(&source, small.get());
    m->SetFloat("_BlurFactor", blurFactor);
    m->SetVector("_BlurCenter", orvel::Vector4(blurCenter.x, blurCenter.y, 0, 0));
    orvel::Graphics::Blit(small.get(), blurred.get(), *m, 0);
    m->SetTexture("_BlurTex", blurred);
    m->SetFloat("_LerpFactor", lerpFactor);
    orvel::Graphics::Blit(&source, &destination, *m, 1);
    // The material must not keep the pooled target alive once it is handed out again.
    m->SetTexture("_BlurTex", nullptr);
    orvel::RenderTexture::ReleaseTemporary(small);
    orvel::RenderTexture::ReleaseTemporary(blurred);
}

void RadialBlurEffect::RegisterType() {
    orvel::ComponentTypes::Register<RadialBlurEffect>("RadialBlurEffect")
        .Field(PostEffectShaderField())
        .Field("blurFactor", &RadialBlurEffect::blurFactor)
        .Field("lerpFactor", &RadialBlurEffect::lerpFactor)
        .Field("downSampleFactor", &RadialBlurEffect::downSampleFactor)
        .Field("blurCenter", &RadialBlurEffect::blurCenter);
}
