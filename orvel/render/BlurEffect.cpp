/*
 * The blur copies the source into the destination and works there, each iteration averaging along
 * rows into a scratch buffer and then along columns back again. A running sum per colour channel
 * keeps the cost per pixel the same for any radius.
 */
#include "orvel/render/BlurEffect.h"

#include <algorithm>
#include <cmath>

#include "orvel/ComponentTypes.h"

namespace orvel {
namespace {

// One horizontal or vertical box pass of `radius` pixels, edges clamped.
void BoxPass(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int w, int h, int radius, bool horizontal) {
    int len = horizontal ? w : h, lines = horizontal ? h : w;
    // The distance in bytes between neighbours on a line: one four-byte pixel along a row, one
    // whole row along a column.
    size_t step = horizontal ? 4 : size_t(w) * 4;
    for (int line = 0; line < lines; ++line) {
        size_t base = horizontal ? size_t(line) * size_t(w) * 4 : size_t(line) * 4;
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            // The window around pixel 0. With radius 2 it reads pixels 0, 0, 0, 1, 2, the edge
            // pixel standing in for those outside.
            for (int k = -radius; k <= radius; ++k) sum += in[base + size_t(std::clamp(k, 0, len - 1)) * step + size_t(c)];
            for (int i = 0; i < len; ++i) {
                out[base + size_t(i) * step + size_t(c)] = uint8_t(sum / (2 * radius + 1));
                // For i = 3 and radius 2 the window 1..5 becomes 2..6. The value dropped must be
                // the unblurred one, so `in` and `out` have to be different buffers.
                sum += in[base + size_t(std::min(i + radius + 1, len - 1)) * step + size_t(c)];
                sum -= in[base + size_t(std::max(i - radius, 0)) * step + size_t(c)];
            }
        }
    }
}

}  // namespace

void BlurEffect::OnRenderImage(RenderTexture& source, RenderTexture& destination) {
    destination.CopyFrom(source);
    // A blurSize below 0.5 rounds to radius 0 and leaves the plain copy.
    int radius = int(std::lround(std::clamp(blurSize, 0.0f, 10.0f)));
    // A target of one colour stays that colour under any blur.
    if (radius == 0 || destination.isUniform()) return;
    auto& pixels = destination.mutablePixels();
    std::vector<uint8_t> scratch(pixels.size());
    int w = destination.width(), h = destination.height();
    for (int i = 0; i < std::clamp(blurIterations, 1, 4); ++i) {
        BoxPass(pixels, scratch, w, h, radius, true);
        BoxPass(scratch, pixels, w, h, radius, false);
    }
}

void BlurEffect::RegisterType() {
    ComponentTypes::Register<BlurEffect>("BlurEffect")
        .Field("blurSize", &BlurEffect::blurSize)
        .Field("blurIterations", &BlurEffect::blurIterations);
}

}  // namespace orvel
