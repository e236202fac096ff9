/*
 * Hands the blur strength, centre and centre size to the material and draws the image in one blit.
 */
#include "shell/camera/RadialBlurEffect1.h"

#include "orvel/ComponentTypes.h"

void RadialBlurEffect1::OnRenderImage(orvel::RenderTexture& source, orvel::RenderTexture& destination) {
    // The values are set again on each draw, so a tween running on blurFactor shows in the next
    // image.
    if (orvel::Material* m = _Material()) {
        m->SetFloat("_BlurFactor", blurFactor);
        m->SetVector("_BlurCenter", orvel::Vector4(blurCenter.x, blurCenter.y, 0, 0));
        m->SetFloat("_BlurCenterSize", blurCenterSize);
    }
    BlitOrCopy(source, destination);
}

void RadialBlurEffect1::RegisterType() {
    orvel::ComponentTypes::Register<RadialBlurEffect1>("RadialBlurEffect1")
        .Field(PostEffectShaderField())
        .Field("blurFactor", &RadialBlurEffect1::blurFactor)
        .Field("blurCenter", &RadialBlurEffect1::blurCenter)
        .Field("blurCenterSize", &RadialBlurEffect1::blurCenterSize);
}
