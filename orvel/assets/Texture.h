#pragma once
// What every texture has: a size and how it is sampled. Texture2D holds decoded pixels,
// RenderTexture is a render target.
#include "orvel/Assets.h"

namespace orvel {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };

class Texture : public Asset {
public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
};

}  // namespace orvel
