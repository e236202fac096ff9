/*
 * Draws pixel images into a cairo context at a given size. PaintPackageImage looks up the item,
 * asks the source stored with the current engine for a texture and draws it whole or as nine
 * cells, with a panel as fallback; PaintTexture takes an engine texture directly. Both turn RGBA
 * bytes into a temporary surface, let Blit do the scaling and destroy the surface afterwards.
 */
#include "picture/ImagePainter.h"

#include <algorithm>

#include "orvel/Engine.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/render/RenderTexture.h"
#include "picture/Canvas.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace picture {
namespace {

struct ImageSourceState {
    PackageImageSource source;
};

// Draws `surface` (sw x sh) stretched over (dx, dy, dw, dh) from its part (sx, sy, sw2, sh2).
void Blit(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, double dx, double dy,
          double dw, double dh, double alpha) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // From here one unit is one source pixel: a part 64 wide drawn 128 wide gives a factor of 2.
    // The offset -sx, -sy then brings the part's corner to the target's corner.
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, surface, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Without padding, the bilinear filter would mix transparent pixels into the edges of a
    // stretched image. Filter and extend belong to the source pattern, so they must be set after
    // it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The nine cells: corners at their size, edges stretched one way, the centre both ways.
void BlitNineSlice(cairo_t* cr, cairo_surface_t* s, int tw, int th, orvel::Vector4 grid, double w, double h, double alpha) {
    double l = std::clamp<double>(grid.x, 0, tw), t = std::clamp<double>(grid.y, 0, th);
    // Right and bottom are what the centre leaves over, held to the room beside `l` and `t` so the
    // cells never overlap. A texture 30 wide with grid x 10 and width 10 has l = r = 10.
    double r = std::clamp<double>(tw - grid.x - grid.z, 0, tw - l), b = std::clamp<double>(th - grid.y - grid.w, 0, th - t);
    // A target smaller than the corners shrinks them evenly.
    double kx = l + r > w ? w / (l + r) : 1, ky = t + b > h ? h / (t + b) : 1;
    const double sx[4] = {0, l, tw - r, double(tw)}, sy[4] = {0, t, th - b, double(th)};
    // Drawn 100 wide, that texture is cut at 0, 10, 90, 100. Drawn 10 wide, kx is 0.5 and the cuts
    // are 0, 5, 5, 10: the centre has no width and Blit skips it.
    const double dx[4] = {0, l * kx, w - r * kx, w}, dy[4] = {0, t * ky, h - b * ky, h};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double cw = sx[j + 1] - sx[j], chh = sy[i + 1] - sy[i];
            if (cw <= 0 || chh <= 0) continue;
            // Each cell on its own, so that filtering does not bleed the neighbouring cell in.
            cairo_surface_t* cell = cairo_surface_create_for_rectangle(s, sx[j], sy[i], cw, chh);
            Blit(cr, cell, 0, 0, cw, chh, dx[j], dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i], alpha);
            cairo_surface_destroy(cell);
        }
}

bool ParseGrid(const ui::PackageItem& item, orvel::Vector4& grid) {
    const std::string* v = item.node.Find("scale9grid");
    if (!v) return false;
    float n[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = v->find(',', start);
        // A comma must follow each of the first three numbers and none the fourth, so three or
        // five values fail.
        if ((comma == std::string::npos) != (i == 3)) return false;
        if (!ui::ParseFloat(std::string_view(*v).substr(start, comma - start), n[i]) || n[i] < 0) return false;
        start = comma + 1;
    }
    grid = {n[0], n[1], n[2], n[3]};
    // A centre without area leaves nothing to stretch, so the image is then drawn whole.
    return grid.z > 0 && grid.w > 0;
}

// An image without pixels: a rounded mid-grey panel (dark and light text both read on it) with
// a lighter edge, tinted by its colour.
void PaintPlaceholder(cairo_t* cr, double w, double h, const orvel::Color& c, double alpha) {
    // At most a quarter of the shorter side, so the corner arcs never meet: 100 x 20 gets radius
    // 5.
    double r = std::min({8.0, w / 4, h / 4});
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -1.5708, 0);
    cairo_arc(cr, w - r, h - r, r, 0, 1.5708);
    cairo_arc(cr, r, h - r, r, 1.5708, 3.14159);
    cairo_arc(cr, r, r, r, 3.14159, 4.71239);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.42 * c.r, 0.46 * c.g, 0.54 * c.b, c.a * alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 0.78 * c.r, 0.82 * c.g, 0.88 * c.b, c.a * alpha);
    cairo_stroke(cr);
}

}  // namespace

void SetPackageImageSource(PackageImageSource source) {
    orvel::Engine::Current().Statics<ImageSourceState>().source = std::move(source);
}

void ImagePainter::PaintPackageImage(cairo_t* cr, const std::string& url, double width, double height,
                                     const orvel::Color& color, double alpha) const {
    if (width <= 0 || height <= 0) return;
    const ui::PackageItem* item = ui::Packages::GetItemByURL(url);
    std::shared_ptr<orvel::Texture2D> texture;
    if (auto& source = orvel::Engine::Current().Statics<ImageSourceState>().source; source && item) texture = source(*item);
    // A buffer shorter than width x height x 4 counts as no pixels, since the conversion needs
    // them all: 64 x 64 takes 16384 bytes. Past this block `item` is not null, because a texture
    // is asked for only with an item.
    if (!texture || texture->width() < 1 || texture->height() < 1 ||
        texture->pixels().size() < size_t(texture->width()) * size_t(texture->height()) * 4) {
        PaintPlaceholder(cr, width, height, color, alpha);
        return;
    }
    const float tint[4] = {color.r, color.g, color.b, color.a};
    cairo_surface_t* s = SurfaceFromRgba(texture->pixels().data(), texture->width(), texture->height(), tint);
    orvel::Vector4 grid;
    if (ParseGrid(*item, grid))
        BlitNineSlice(cr, s, texture->width(), texture->height(), grid, width, height, alpha);
    else
        Blit(cr, s, 0, 0, texture->width(), texture->height(), 0, 0, width, height, alpha);
    cairo_surface_destroy(s);
}

bool ImagePainter::PaintTexture(cairo_t* cr, const orvel::Texture& texture, double width, double height,
                                double alpha) const {
    // An empty target is no failure; false is kept for textures without usable pixels.
    if (width <= 0 || height <= 0) return true;
    const int tw = texture.width(), th = texture.height();
    const std::vector<uint8_t>* pixels = nullptr;
    if (auto* t2 = dynamic_cast<const orvel::Texture2D*>(&texture)) pixels = &t2->pixels();
    else if (auto* rt = dynamic_cast<const orvel::RenderTexture*>(&texture)) {
        if (rt->isUniform()) {
            orvel::Color c = rt->GetPixel(0, 0);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
            cairo_rectangle(cr, 0, 0, width, height);
            cairo_fill(cr);
            return true;
        }
        pixels = &rt->pixels();
    }
    if (!pixels || tw < 1 || th < 1 || pixels->size() < size_t(tw) * size_t(th) * 4) return false;
    cairo_surface_t* s = SurfaceFromRgba(pixels->data(), tw, th);
    Blit(cr, s, 0, 0, tw, th, 0, 0, width, height, alpha);
    cairo_surface_destroy(s);
    return true;
}

}  // namespace picture
