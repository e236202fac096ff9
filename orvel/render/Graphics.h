#pragma once
// Drawing between render targets. Headless a blit copies the source's pixels into the
// destination (scaled); through a material it also records the shader, pass and properties on
// the destination, so that what an effect asked for can be checked.
#include "orvel/render/Material.h"
#include "orvel/render/RenderTexture.h"

namespace orvel {

class Graphics {
public:
    // `destination` null is the screen; `source` null keeps the destination's pixels (a pass
    // that generates its output from the material alone).
    static void Blit(const RenderTexture* source, RenderTexture* destination);
    static void Blit(const RenderTexture* source, RenderTexture* destination, const Material& material, int pass = -1);
    // The screen as a render target, at the screen's current size.
    static RenderTexture& screen();
};

}  // namespace orvel
