#pragma once
// Render targets: a size, a format, a depth buffer and anti-aliasing, and real pixels in memory
// (8-bit RGBA, rows top to bottom, whatever the format says), so that what a camera or a blit
// produced can be read back and written as PNG. A target that was only cleared holds one colour
// and allocates its pixels when something first reads or writes them one by one.
//
// The active render target (null: the screen) is where ReadPixels reads from. Temporary targets
// come from a per-app pool: GetTemporary hands out a free one of the same description or a new
// one; ReleaseTemporary gives it back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/Math.h"
#include "orvel/assets/Texture.h"
#include "orvel/render/Material.h"

namespace orvel {

enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Default = 7, RGB565 = 4, ARGB4444 = 5 };

// What the last blit into a target did: through which shader and pass, with the material's
// properties as they were (headless a blit copies pixels; the material is kept to inspect).
struct BlitRecord {
    std::string material;
    std::string shader;
    int pass = -1;
    MaterialProperties properties;
};

class RenderTexture : public Texture {
public:
    static constexpr int kMaxSize = 8192;

    // Throws std::invalid_argument for a side below 1 or above kMaxSize, or a depth other than
    // 0, 16, 24 or 32.
    RenderTexture(int width, int height, int depth = 24, RenderTextureFormat format = RenderTextureFormat::ARGB32);
    std::string_view kind() const override { return "RenderTexture"; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depth() const { return depth_; }
    RenderTextureFormat format() const { return format_; }
    int antiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(int samples);  // 1, 2, 4 or 8; others throw std::invalid_argument

    // Fills the whole target with one colour.
    void Clear(const Color& color);
    // True while the target holds one colour (nothing was drawn into it pixel by pixel).
    bool isUniform() const { return pixels_.empty(); }
    // The pixels, width * height * 4 bytes.
    const std::vector<uint8_t>& pixels() const;
    std::vector<uint8_t>& mutablePixels();
    Color GetPixel(int x, int y) const;  // x from the left, y from the top; clamped to the edges
    void SetPixel(int x, int y, const Color& color);  // outside the target: nothing
    // Copies `source` into this target, scaled to this size (nearest pixel).
    void CopyFrom(const RenderTexture& source);
    // Drops the pixel memory (the target reads as transparent black until drawn again).
    void Release();

    const std::optional<BlitRecord>& lastBlit() const { return lastBlit_; }
    void SetLastBlit(BlitRecord record) { lastBlit_ = std::move(record); }

    // The active render target; null is the screen.
    static std::shared_ptr<RenderTexture> active();
    static void SetActive(std::shared_ptr<RenderTexture> target);

    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                       RenderTextureFormat format = RenderTextureFormat::ARGB32);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& target);
    // Pooled targets, in use or free (diagnostics, tests).
    static size_t temporaryCount();

private:
    int width_, height_, depth_;
    RenderTextureFormat format_;
    int antiAliasing_ = 1;
    mutable std::vector<uint8_t> pixels_;  // empty while the target is one colour
    Color fill_{0, 0, 0, 0};
    std::optional<BlitRecord> lastBlit_;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace orvel
