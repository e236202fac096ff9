#include "shell/chat/VoiceWav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace voice_wav {
namespace {

void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, uint16_t(v & 0xffff));
    Put16(out, uint16_t(v >> 16));
}

}  // namespace

std::string Encode(const orvel::AudioClip& clip) {
    const auto& samples = clip.data();
    const uint16_t channels = uint16_t(std::max(clip.channels(), 1));
    const uint32_t rate = uint32_t(std::max(clip.frequency(), 0));
    // Bytes of sample data: 2 per sample of every channel (a mono recording: 2 × samples).
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(kHeaderSize + samples.size() * 2);
    out += "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVE";
    out += "fmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2);  // byte rate
    Put16(out, uint16_t(channels * 2));  // block align
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (float s : samples) {
        // nearbyint rounds ties to even under the default rounding mode; out-of-range input clips.
        float scaled = std::isnan(s) ? 0.f : std::nearbyint(s * 32767.0f);
        Put16(out, uint16_t(int16_t(std::clamp(scaled, -32768.0f, 32767.0f))));
    }
    return out;
}

}  // namespace voice_wav
