/*
 * Composes whole pictures from the world, stage and GUI painters. RenderScreen layers them in that
 * order on one opaque canvas, so later layers cover earlier ones. The painter installed on cameras
 * draws just the world on a transparent canvas and blends it into the target's own pixels.
 */
#include "picture/Snapshot.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orvel/Application.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Graphics.h"
#include "picture/GuiPainter.h"
#include "picture/StagePainter.h"
#include "picture/WorldPainter.h"

namespace picture {
namespace {

// `over` composited onto `under`, both straight RGBA. The colour under a transparent pixel is
// kept: a camera that clears to a colour of alpha 0 still shows that colour where nothing is.
void OverStraight(const std::vector<uint8_t>& over, std::vector<uint8_t>& under) {
    const size_t n = std::min(over.size(), under.size());
    for (size_t i = 0; i + 3 < n; i += 4) {
        const uint32_t sa = over[i + 3];
        if (sa == 0) continue;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives (25600 + 12700 +
        // 127) / 255 = 150.
        for (int c = 0; c < 3; ++c) under[i + c] = uint8_t((over[i + c] * sa + under[i + c] * (255 - sa) + 127) / 255);
        under[i + 3] = uint8_t(sa + (under[i + 3] * (255 - sa) + 127) / 255);
    }
}

}  // namespace

std::unique_ptr<Canvas> RenderScreen(int width, int height) {
    auto canvas = std::make_unique<Canvas>(width, height);
    cairo_t* cr = canvas->context();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The canvas may have clamped the requested size, so its own size counts from here on.
    if (orvel::Camera* camera = orvel::Camera::main()) PaintWorld(cr, *camera, canvas->width(), canvas->height());
    cairo_save(cr);
    const int sw = orvel::Screen::width(), sh = orvel::Screen::height();
    // Stage and GUI use screen units: a 1000 x 500 screen in a 500 x 250 picture is scaled by 0.5.
    // The world is painted at canvas size and needs no scale.
    if (sw > 0 && sh > 0 && (sw != canvas->width() || sh != canvas->height()))
        cairo_scale(cr, double(canvas->width()) / sw, double(canvas->height()) / sh);
    PaintStage(cr);
    PaintGui(cr);
    cairo_restore(cr);
    return canvas;
}

std::string SnapshotPng(int width, int height) { return RenderScreen(width, height)->EncodePng(); }

void InstallScenePainter() {
    orvel::Camera::SetScenePainter([](orvel::Camera& camera, orvel::RenderTexture& target) {
        if (&target == &orvel::Graphics::screen()) return;
        Canvas canvas(target.width(), target.height());
        // A target with a side beyond the canvas limit of 8192 would not match pixel for pixel, so
        // it is left as it was.
        if (canvas.width() != target.width() || canvas.height() != target.height()) return;
        PaintWorld(canvas.context(), camera, canvas.width(), canvas.height(), /*clear=*/false);  // the camera cleared it
        OverStraight(canvas.Rgba(), target.mutablePixels());
    });
}

}  // namespace picture
