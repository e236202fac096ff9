/*
 * Copies one render target into another and keeps the render target that stands for the screen,
 * one per engine. Both blits resolve a null destination through screen() and then copy; the
 * material form also leaves a record on the destination, which changes no pixel.
 */
#include "orvel/render/Graphics.h"

#include <algorithm>

#include "orvel/Application.h"
#include "orvel/Engine.h"

namespace orvel {
namespace {
struct ScreenTarget {
    RenderTexturePtr target;
};
}  // namespace

void Graphics::Blit(const RenderTexture* source, RenderTexture* destination) {
    RenderTexture& out = destination ? *destination : screen();
    if (source) out.CopyFrom(*source);
}

void Graphics::Blit(const RenderTexture* source, RenderTexture* destination, const Material& material, int pass) {
    RenderTexture& out = destination ? *destination : screen();
    if (source) out.CopyFrom(*source);
    out.SetLastBlit(BlitRecord{material.name(), material.shaderName(), pass, material.properties()});
}

RenderTexture& Graphics::screen() {
    auto& s = Engine::Current().Statics<ScreenTarget>();
    // Clamping keeps each side within what the RenderTexture constructor accepts: a 0x0 screen
    // gives a 1x1 target, not an exception.
    int w = std::clamp(Screen::width(), 1, RenderTexture::kMaxSize);
    int h = std::clamp(Screen::height(), 1, RenderTexture::kMaxSize);
    // A size change replaces the target and its pixels, so fetch the reference again instead of
    // keeping it.
    if (!s.target || s.target->width() != w || s.target->height() != h) {
        s.target = std::make_shared<RenderTexture>(w, h, 24);
        s.target->SetName("Screen");
    }
    return *s.target;
}

}  // namespace orvel
