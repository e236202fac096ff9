/*
 * Holds a cairo image to draw on and converts pixels between cairo's format and plain RGBA bytes.
 * cairo keeps colours multiplied by alpha, so Rgba divides alpha out again, which EncodePng relies
 * on, and SurfaceFromRgba multiplies it in after applying a tint.
 */
#include "picture/Canvas.h"

#include <algorithm>
#include <cmath>

#include "orvel/assets/Texture2D.h"

namespace picture {

Canvas::Canvas(int width, int height)
    : width_(std::clamp(width, 1, 8192)), height_(std::clamp(height, 1, 8192)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)), cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::vector<uint8_t> Canvas::Rgba() const {
    // Completes pending drawing before the memory is read directly.
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 4);
    uint8_t* o = out.data();
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width_; ++x, o += 4) {
            uint32_t p = row[x];  // premultiplied, alpha in the high byte
            uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Adding a / 2 rounds to nearest: alpha 128 with red 64 gives (16320 + 64) / 128 =
            // 128. A channel above its alpha would pass 255, hence the clamp below.
            if (a != 0 && a != 255) r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
            o[0] = uint8_t(std::min(r, 255u)), o[1] = uint8_t(std::min(g, 255u)), o[2] = uint8_t(std::min(b, 255u));
            o[3] = uint8_t(a);
        }
    }
    return out;
}

std::string Canvas::EncodePng() const { return orvel::Texture2D::EncodePng(width_, height_, Rgba()); }

cairo_surface_t* SurfaceFromRgba(const uint8_t* rgba, int width, int height, const float (&tint)[4]) {
    uint32_t k[4];  // the tint in 1/256 steps
    // Full tint is 256, not 255, so that the shift by 8 returns the input unchanged.
    for (int c = 0; c < 4; ++c) k[c] = uint32_t(std::lround(std::clamp(tint[c], 0.0f, 1.0f) * 256));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    // On failure the caller receives cairo's error surface and must check its status.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* in = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, in += 4) {
            uint32_t a = (in[3] * k[3]) >> 8;
            // Red 200 with tint 0.5 gives 100; at alpha 128 that is stored as (12800 + 127) / 255
            // = 50. No channel can exceed its alpha.
            uint32_t r = (((in[0] * k[0]) >> 8) * a + 127) / 255, g = (((in[1] * k[1]) >> 8) * a + 127) / 255,
                     b = (((in[2] * k[2]) >> 8) * a + 127) / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // cairo must be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace picture
