// WAV sounds from downloaded bundles: a clip whose samples all lie in [-1, 1], or an error.
#include <cstdlib>
#include <string>

#include "orvel/assets/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto clip = orvel::AudioClip::DecodeWav("fuzz", std::string(reinterpret_cast<const char*>(data), size), error);
    if (clip)
        for (float sample : clip->data())
            if (!(sample >= -1.0f && sample <= 1.0f)) std::abort();
    return 0;
}
