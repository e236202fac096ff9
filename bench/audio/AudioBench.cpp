// The headless mixer: one frame of 32 playing sources against a plain loop that sums the same
// samples at the same gains into the same stereo buffer.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioMixer.h"
#include "orvel/audio/AudioSource.h"

namespace {

constexpr int kSources = 32;
// At 44100 Hz this is 1470 sample frames; the output buffers hold twice as many floats, left and
// right interleaved.
constexpr int kFrameSamples = orvel::AudioMixer::kOutputRate / 30;  // one frame at 30 fps
constexpr int kFramesPerRun = 30;

// What the plain loop keeps per clip: its samples, where it is, its gain.
struct PlainVoice {
    // Borrowed, not copied: the sample vector must outlive the voice.
    const std::vector<float>* samples;
    // Index of the next sample to read, kept between calls so that each frame continues where the
    // last one ended.
    size_t position = 0;
    float gain;
};

// Clears `out`, then adds each voice to both channels. A clip must hold at least one sample, since
// its length is the divisor that wraps the position.
void PlainMix(std::vector<PlainVoice>& voices, std::vector<float>& out) {
    std::fill(out.begin(), out.end(), 0.f);
    const size_t frames = out.size() / 2;
    for (auto& v : voices) {
        const float* s = v.samples->data();
        const size_t total = v.samples->size();
        for (size_t i = 0; i < frames;) {
            // Stops at the clip's end, so the inner loop needs no wrap test: with 100 samples left
            // and 1470 frames to fill, it mixes 100, wraps to 0, then mixes 1370.
            size_t n = std::min(frames - i, total - v.position);
            for (size_t k = 0; k < n; ++k) {
                float x = s[v.position + k] * v.gain;
                out[2 * (i + k)] += x;
                out[2 * (i + k) + 1] += x;
            }
            i += n;
            v.position = (v.position + n) % total;
        }
    }
}

}  // namespace

int main() {
    bench::StayOnOneCore();
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);

    std::vector<PlainVoice> plain;
    for (int i = 0; i < kSources; ++i) {
        auto clip = orvel::AudioClip::Create("tone" + std::to_string(i), orvel::AudioMixer::kOutputRate, 1,
                                             orvel::AudioMixer::kOutputRate);
        for (size_t k = 0; k < clip->data().size(); ++k) clip->data()[k] = float(std::sin(0.01 * double(k) * (i + 1)));
        auto* source = orvel::GameObject::Create("Speaker")->AddComponent<orvel::AudioSource>();
        source->clip = clip;
        source->loop = true;
        source->SetVolume(0.5f);
        source->Play();
        plain.push_back({&clip->data(), 0, 0.5f});
    }

    orvel::AudioMixer& mixer = orvel::AudioMixer::Current();
    std::vector<float> ours(kFrameSamples * 2), reference(kFrameSamples * 2);
    int runs = bench::Runs(51);
    // Compare calls both sides equally often, warm-up included, so both stand at the same clip
    // position when it returns; the check below relies on that.
    bench::Timing t = bench::Compare(
        runs,
        [&] {
            for (int f = 0; f < kFramesPerRun; ++f) mixer.Mix(ours);
            bench::DoNotOptimize(ours);
        },
        [&] {
            for (int f = 0; f < kFramesPerRun; ++f) PlainMix(plain, reference);
            bench::DoNotOptimize(reference);
        });
    // Index 100 is the left channel of sample frame 50 in the last mixed frame. A mismatch only
    // prints a warning; the result is still reported.
    if (mixer.playingSources() != size_t(kSources) || std::fabs(ours[100] - reference[100]) > 1e-4f)
        std::fprintf(stderr, "audio.mix: the two sides did not mix the same samples\n");

    // Throughput in source samples mixed per second (higher is better).
    double samples = double(kSources) * kFrameSamples * kFramesPerRun;
    // 32 x 1470 x 30 is 1.4112 Msamples per run. For a rate, Report inverts the time ratio, so 0.5
    // lets the mixer take up to twice the loop's time.
    bench::Report("audio.mix", t, bench::Rate(samples / 1e6, "Msamples/s"), bench::AtLeast(0.5),
                  bench::Conditions()
                      .Add("sources", kSources)
                      .Add("frame", std::to_string(kFrameSamples) + "_stereo_samples_at_44100Hz")
                      .Add("clips", "mono_44100Hz_looping_volume_0.5")
                      .Add("frames/run", kFramesPerRun));
    return 0;
}
