#pragma once
// The headless mixer: once per frame it renders every playing audio source into stereo float
// samples at 44100 Hz, as many as the frame's (unscaled) time covers, and hands them to its
// output, if any: a WAV file (`gameshell run --audio-out FILE`) or a test's sink. Sources
// advance and end with the frame clock whether or not anything listens.
//
//   orvel::AudioMixer::Current().WriteToWav("run.wav", error);
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvel/Object.h"

namespace orvel {

class AudioSource;
class WavFileWriter;

class AudioMixer {
public:
    static constexpr int kOutputRate = 44100;
    static constexpr int kOutputChannels = 2;

    AudioMixer();  // installs the per-frame mixing into the current engine
    ~AudioMixer();
    // The mixer of the running app, created on first use.
    static AudioMixer& Current();

    // Renders the next `frames` output frames of every playing source into `out` (interleaved
    // stereo, overwritten) and advances the sources; a source whose clips all ended stops.
    void Mix(std::span<float> out);

    // Everything mixed from now on goes to `sink` (empty: nowhere).
    void SetSink(std::function<void(std::span<const float>)> sink);
    // Writes what plays to a 16-bit stereo WAV file, its header kept valid after every frame.
    bool WriteToWav(const std::string& path, std::string& error);

    size_t playingSources() const { return sources_.size(); }

private:
    friend class AudioSource;
    void Add(AudioSource& source);
    void OnFrame();

    std::vector<Ref<AudioSource>> sources_;
    std::vector<float> buffer_;
    std::function<void(std::span<const float>)> sink_;
    std::unique_ptr<WavFileWriter> wav_;
    int64_t mixedFrames_ = 0;
    double startTime_ = 0;
};

}  // namespace orvel
