// Icons from outside (the icon manager's path): PNG or JPEG bytes give a picture within the
// icons' side limit and no larger than its bytes can hold, or an error.
#include <cstdlib>
#include <string>

#include "orvel/assets/ImageClaim.h"
#include "orvel/assets/Texture2D.h"
#include "shell/resources/IconManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size), error;
    auto texture = orvel::Texture2D::DecodeImage("fuzz", bytes, error, IconManager::kMaxRemoteSide);
    if (!texture) return 0;
    uint64_t w = uint64_t(texture->width()), h = uint64_t(texture->height());
    if (w == 0 || h == 0 || w > uint64_t(IconManager::kMaxRemoteSide) || h > uint64_t(IconManager::kMaxRemoteSide))
        std::abort();
    if (texture->pixels().size() != w * h * 4) std::abort();
    // A picture never costs more than the densest coding the rules allow.
    if (!orvel::image::DataCanHold(w * h, size, orvel::image::kJpegPixelsPerByte * 8)) std::abort();
    return 0;
}
