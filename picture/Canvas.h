#pragma once
// A cairo image surface and its context, the one kind of picture the renderer paints into, with
// the way out as 8-bit RGBA rows (the engine's pixel layout) and as PNG.
#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

namespace picture {

class Canvas {
public:
    // Transparent black. Sides are clamped to 1..8192.
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* context() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

    // Straight (not premultiplied) RGBA, rows top to bottom.
    std::vector<uint8_t> Rgba() const;
    std::string EncodePng() const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A cairo surface of straight RGBA pixels (a texture), each channel times its `tint` factor
// (0..1); the caller destroys it.
cairo_surface_t* SurfaceFromRgba(const uint8_t* rgba, int width, int height, const float (&tint)[4] = {1, 1, 1, 1});

}  // namespace picture
