#include "picture/Snapshot.h"

#include "orvel/Application.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Graphics.h"
#include "picture/GuiPainter.h"
#include "picture/StagePainter.h"
#include "picture/WorldPainter.h"

namespace picture {

std::unique_ptr<Canvas> RenderScreen(int width, int height) {
    auto canvas = std::make_unique<Canvas>(width, height);
    cairo_t* cr = canvas->context();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (orvel::Camera* camera = orvel::Camera::main()) PaintWorld(cr, *camera, canvas->width(), canvas->height());
    cairo_save(cr);
    const int sw = orvel::Screen::width(), sh = orvel::Screen::height();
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
        if (canvas.width() != target.width() || canvas.height() != target.height()) return;
        cairo_t* cr = canvas.context();
        // What the clear left (or what was there), then the world over it.
        cairo_surface_t* before = SurfaceFromRgba(target.pixels().data(), target.width(), target.height());
        cairo_set_source_surface(cr, before, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(before);
        PaintWorld(cr, camera, canvas.width(), canvas.height(), /*clear=*/false);  // the camera cleared it
        target.mutablePixels() = canvas.Rgba();
    });
}

}  // namespace picture
