/*
 * Implements render targets as RGBA byte images in memory, plus a pool of temporary ones. A target
 * without pixels stands for one flat fill colour; the byte buffer is built on first need by
 * pixels() and dropped again by Clear. The active target and the pool live in per-engine state.
 * GetTemporary hands out a matching free target or makes one, and ReleaseTemporary marks it free
 * for later requests.
 */
#include "orvel/render/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "orvel/Engine.h"
#include "orvel/Time.h"

namespace orvel {
namespace {

struct RenderTargetState {
    RenderTexturePtr active;
    struct Pooled {
        RenderTexturePtr target;
        bool inUse = false;
        // Has meaning only while inUse is false.
        uint64_t releasedFrame = 0;
    };
    std::vector<Pooled> pool;
};

RenderTargetState& State() { return Engine::Current().Statics<RenderTargetState>(); }

// Clamps first, then rounds to nearest: 0.5 gives 127.5 and so 128, and 1.5 gives 255.
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Free pooled targets not asked for during this many frames are dropped.
constexpr uint64_t kPoolKeepFrames = 30;

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : width_(width), height_(height), depth_(depth), format_(format) {
    // Later code relies on both sides being at least 1: the clamps in GetPixel and the divisions
    // in CopyFrom need it.
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        throw std::invalid_argument("a render texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is out of range; each side must be 1.." + std::to_string(kMaxSize));
    if (depth != 0 && depth != 16 && depth != 24 && depth != 32)
        throw std::invalid_argument("render texture depth must be 0, 16, 24 or 32 bits, not " + std::to_string(depth));
    SetName("RenderTexture");
    wrapMode = TextureWrapMode::Clamp;
}

void RenderTexture::SetAntiAliasing(int samples) {
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
        throw std::invalid_argument("anti-aliasing must be 1, 2, 4 or 8 samples, not " + std::to_string(samples));
    antiAliasing_ = samples;
}

void RenderTexture::Clear(const Color& color) {
    fill_ = color;
    // An empty buffer is what marks the target as flat, so clearing takes no per-pixel work;
    // shrink_to_fit asks for the memory back.
    pixels_.clear();
    pixels_.shrink_to_fit();
}

const std::vector<uint8_t>& RenderTexture::pixels() const {
    // Once the buffer exists it is the truth, and fill_ is not read again until the next Clear.
    if (pixels_.empty()) {
        pixels_.resize(size_t(width_) * size_t(height_) * 4);
        const uint8_t rgba[4] = {ToByte(fill_.r), ToByte(fill_.g), ToByte(fill_.b), ToByte(fill_.a)};
        for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(rgba, rgba + 4, pixels_.data() + i);
    }
    return pixels_;
}

std::vector<uint8_t>& RenderTexture::mutablePixels() {
    // Builds the buffer first, so a caller that changes one pixel finds the fill colour in the
    // others.
    pixels();
    return pixels_;
}

Color RenderTexture::GetPixel(int x, int y) const {
    // A flat target returns its colour unrounded: a fill of 0.5 reads 0.5, but about 0.502
    // (128/255) once the buffer exists.
    if (pixels_.empty()) return fill_;
    // Reads outside the image give the nearest edge pixel, while SetPixel ignores such positions.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void RenderTexture::SetPixel(int x, int y, const Color& color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = mutablePixels().data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    p[0] = ToByte(color.r), p[1] = ToByte(color.g), p[2] = ToByte(color.b), p[3] = ToByte(color.a);
}

void RenderTexture::CopyFrom(const RenderTexture& source) {
    // Without this, a flat target copied to itself would do a needless Clear.
    if (&source == this) return;
    // A flat source passes on its colour alone, whatever the two sizes, and this target drops its
    // buffer too.
    if (source.pixels_.empty()) {
        Clear(source.fill_);
        return;
    }
    if (source.width_ == width_ && source.height_ == height_) {
        pixels_ = source.pixels_;
        return;
    }
    auto& out = mutablePixels();
    for (int y = 0; y < height_; ++y) {
        // Picks the nearest lower source row without blending: from height 4 to 2, rows 0 and 1
        // read rows 0 and 2. Since y is below height_, the result stays inside the source. The
        // product is taken in 64 bits so that it cannot overflow.
        int sy = int(int64_t(y) * source.height_ / height_);
        for (int x = 0; x < width_; ++x) {
            int sx = int(int64_t(x) * source.width_ / width_);
            const uint8_t* s = source.pixels_.data() + (size_t(sy) * size_t(source.width_) + size_t(sx)) * 4;
            std::copy(s, s + 4, out.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4);
        }
    }
}

void RenderTexture::Release() { Clear(Color{0, 0, 0, 0}); }

RenderTexturePtr RenderTexture::active() { return State().active; }
void RenderTexture::SetActive(RenderTexturePtr target) { State().active = std::move(target); }

RenderTexturePtr RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
    auto& pool = State().pool;
    uint64_t frame = Time::frameCount();
    // Runs on each request, and targets in use are kept however old. One released in frame 10
    // survives requests up to frame 40 and is dropped by one in frame 41.
    std::erase_if(pool, [&](const RenderTargetState::Pooled& p) {
        return !p.inUse && frame > p.releasedFrame + kPoolKeepFrames;
    });
    for (auto& p : pool) {
        const RenderTexture& t = *p.target;
        // Size, depth and format must all match exactly; a larger free target is not used.
        if (!p.inUse && t.width_ == width && t.height_ == height && t.depth_ == depth && t.format_ == format) {
            p.inUse = true;
            // Only the blit record is reset. The pixels of the previous use remain, so clear or
            // fully overwrite the target before reading it.
            p.target->lastBlit_.reset();
            return p.target;
        }
    }
    // Bad sizes or depths throw here, before the pool gains an entry.
    auto target = std::make_shared<RenderTexture>(width, height, depth, format);
    target->SetName("TempBuffer " + std::to_string(pool.size()));
    pool.push_back({target, true, frame});
    return target;
}

void RenderTexture::ReleaseTemporary(const RenderTexturePtr& target) {
    for (auto& p : State().pool)
        if (p.target == target) {
            // The target stays in the pool with its pixels, and the frame number starts its keep
            // time. A target that is not pooled, or null, matches no entry and changes nothing.
            p.inUse = false;
            p.releasedFrame = Time::frameCount();
        }
}

// Counts free targets as well as those in use.
size_t RenderTexture::temporaryCount() { return State().pool.size(); }

}  // namespace orvel
