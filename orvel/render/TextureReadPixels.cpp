// Texture2D::ReadPixels is a texture's member but reads the render targets, so it is defined here,
// above both: the textures need nothing of rendering.
#include <algorithm>

#include "orvel/assets/Texture2D.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/RenderTexture.h"

namespace orvel {

void Texture2D::ReadPixels(int x, int y, int w, int h, int destX, int destY) {
    auto active = RenderTexture::active();
    const RenderTexture& source = active ? *active : Graphics::screen();
    const auto& from = source.pixels();
    // Clip the area to the source and to this texture.
    int x0 = std::max({x, 0, x - destX}), y0 = std::max({y, 0, y - destY});
    int x1 = std::min({x + w, source.width(), x - destX + width_}), y1 = std::min({y + h, source.height(), y - destY + height_});
    for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* row = from.data() + (size_t(sy) * size_t(source.width()) + size_t(x0)) * 4;
        uint8_t* to = pixels_.data() + (size_t(sy - y + destY) * size_t(width_) + size_t(x0 - x + destX)) * 4;
        if (x1 > x0) std::copy(row, row + size_t(x1 - x0) * 4, to);
    }
}

}  // namespace orvel
