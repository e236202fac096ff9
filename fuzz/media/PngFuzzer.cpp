// PNG textures from downloaded bundles: a picture of the size its header gives, or an error.
#include <cstdlib>
#include <string>

#include "orvel/assets/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto texture = orvel::Texture2D::DecodePng("fuzz", std::string(reinterpret_cast<const char*>(data), size), error);
    if (texture && texture->pixels().size() != size_t(texture->width()) * size_t(texture->height()) * 4) std::abort();
    return 0;
}
