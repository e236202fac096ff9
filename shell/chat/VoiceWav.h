#pragma once
// The voice server's recording format: canonical 16-bit PCM WAV with its 44-byte header.
#include <string>

#include "orvel/assets/AudioClip.h"

namespace voice_wav {

constexpr size_t kHeaderSize = 44;

// Each sample × 32767, rounded to nearest (ties to even) and held to the 16-bit range.
std::string Encode(const orvel::AudioClip& clip);

}  // namespace voice_wav
