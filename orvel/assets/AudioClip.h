#pragma once
// An audio clip: interleaved float samples in [-1, 1], decoded from WAV or made at run time
// (the microphone's buffer, a voice recording).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvel/Assets.h"

namespace orvel {

// Decoded samples that never change, shared by the clips (of any engine) made from them.
struct AudioSamples {
    int channels = 1;
    int frequency = 0;
    std::vector<float> samples;  // interleaved
};

class AudioClip : public Asset {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
        : channels_(channels), frequency_(frequency), own_(std::move(samples)) { SetName(std::move(name)); }
    // A clip over shared samples; its first write (SetData, the mutable data()) takes a copy.
    AudioClip(std::string name, std::shared_ptr<const AudioSamples> shared)
        : channels_(shared->channels), frequency_(shared->frequency), shared_(std::move(shared)) { SetName(std::move(name)); }
    std::string_view kind() const override { return "AudioClip"; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int samples() const { return channels_ > 0 ? int(data().size() / size_t(channels_)) : 0; }  // per channel
    float length() const { return frequency_ > 0 ? float(samples()) / float(frequency_) : 0.f; }  // seconds
    const std::vector<float>& data() const { return shared_ ? shared_->samples : own_; }
    std::vector<float>& data() {
        Unshare();
        return own_;
    }
    bool sharesSamples() const { return shared_ != nullptr; }

    // An empty clip of `lengthSamples` frames (silence); null when a value is out of range.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
    // Copies out.size() interleaved samples starting at frame `offsetSamples`, wrapping around the
    // clip's end. False (nothing copied) for an empty clip or a negative offset.
    bool GetData(std::span<float> out, int offsetSamples) const;
    // Writes the samples from frame `offsetSamples` on, wrapping around the end; false as GetData.
    bool SetData(std::span<const float> in, int offsetSamples);

    // Frees the samples of a clip made at run time; those who still hold it see an empty clip.
    void Destroy();
    bool destroyed() const { return destroyed_; }

    // Null with `error` on a malformed file or one longer than kMaxSamples.
    static std::shared_ptr<AudioClip> DecodeWav(std::string name, const std::string& bytes, std::string& error);
    // The same, as samples to share between clips.
    static std::shared_ptr<const AudioSamples> DecodeWavSamples(std::string bytes, std::string& error);
    // 16-bit PCM WAV of the samples (voice recording, test fixtures).
    static std::string EncodeWav(int channels, int frequency, const std::vector<float>& interleaved);
    static constexpr uint64_t kMaxSamples = 64ull << 20;

private:
    void Unshare();

    int channels_;
    int frequency_;
    std::shared_ptr<const AudioSamples> shared_;  // until the first write
    std::vector<float> own_;
    bool destroyed_ = false;
};

}  // namespace orvel
