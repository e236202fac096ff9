#include "orvel/audio/AudioMixer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/audio/AudioSource.h"

namespace orvel {

// Writes the mix to a WAV file. A write the disk cannot take ends the recording: said once, and
// at the close the file is cut to its last whole frame and its header made to tell its size.
class WavFileWriter {
public:
    WavFileWriter(SNDFILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~WavFileWriter() {
        sf_close(file_);
        if (failed_) RepairWav(path_);
    }
    void Write(std::span<const float> samples) {
        if (failed_) return;
        sf_count_t frames = sf_count_t(samples.size() / AudioMixer::kOutputChannels);
        sf_count_t written = sf_writef_float(file_, samples.data(), frames);
        if (written == frames) {
            framesWritten_ += written;
            return;
        }
        failed_ = true;
        Log::Warning("--audio-out: the audio file " + path_ + " takes no more (" + sf_strerror(file_) +
                     "); the recording ends after " + std::to_string(framesWritten_ / AudioMixer::kOutputRate) + " s");
    }

private:
    // Cuts the file to its last whole frame and writes the sizes of what is there into the
    // RIFF and data headers.
    static void RepairWav(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        char head[4096];
        ssize_t n = ::pread(fd, head, sizeof head, 0);
        struct stat st {};
        if (n >= 12 && ::fstat(fd, &st) == 0 && std::memcmp(head, "RIFF", 4) == 0) {
            for (ssize_t at = 12; at + 8 <= n;) {
                uint32_t size = uint32_t(uint8_t(head[at + 4])) | uint32_t(uint8_t(head[at + 5])) << 8 |
                                uint32_t(uint8_t(head[at + 6])) << 16 | uint32_t(uint8_t(head[at + 7])) << 24;
                if (std::memcmp(head + at, "data", 4) != 0) {
                    at += 8 + ssize_t(size) + ssize_t(size & 1);
                    continue;
                }
                const int64_t frame = 2 * AudioMixer::kOutputChannels;  // 16-bit samples
                int64_t data = std::max<int64_t>(0, (int64_t(st.st_size) - (at + 8)) / frame * frame);
                if (::ftruncate(fd, at + 8 + data) == 0) {
                    auto put = [fd](uint32_t value, off_t where) {
                        uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
                        return ::pwrite(fd, le, 4, where) == 4;
                    };
                    put(uint32_t(data), at + 4);
                    put(uint32_t(at + 8 + data - 8), 4);
                }
                break;
            }
        }
        ::close(fd);
    }

    SNDFILE* file_;
    std::string path_;
    bool failed_ = false;
    int64_t framesWritten_ = 0;
};

namespace {

// Adds `frames` output frames of one voice at `gain` into `out`; false once the voice ended.
// `step` is clip frames per output frame (pitch and the rate ratio).
bool MixVoice(AudioSource::Voice& v, float gain, double step, float* out, size_t frames);

// The sound library's last error without its own "System error : " prefix and closing period.
std::string LibraryError() {
    // With no file handle to ask after a failed open, null asks for the library's global error.
    // "System error : No such file." comes out as "No such file".
    std::string text = sf_strerror(nullptr);
    constexpr std::string_view prefix = "System error : ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace

AudioMixer::AudioMixer() {
    Engine& engine = Engine::Current();
    // Mixing counts from the mixer's creation, so time that passed before it is not rendered as a
    // burst of silence.
    startTime_ = Time::unscaledTime();
    // The hook holds a plain pointer to this mixer, which must therefore stay in place as long as
    // hooks run.
    engine.AddFrameHook(FramePhase::LateUpdate, [this] { OnFrame(); });
}

// Defined here, where WavFileWriter is complete, because the unique_ptr member needs its
// destructor.
AudioMixer::~AudioMixer() = default;

// The caller must not add a source already listed, or each Mix would render and advance it twice;
// AudioSource::listed_ guards this.
void AudioMixer::Add(AudioSource& source) { sources_.push_back(&source); }

AudioMixer& AudioMixer::Current() { return Engine::Current().Statics<AudioMixer>(); }

void AudioMixer::SetSink(std::function<void(std::span<const float>)> sink) { sink_ = std::move(sink); }

bool AudioMixer::WriteToWav(const std::string& path, std::string& error) {
    SF_INFO info{};
    info.samplerate = kOutputRate;
    info.channels = kOutputChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write the audio file " + path + ": " + LibraryError();
        return false;
    }
    // A killed run still leaves a playable file; loud mixes clip instead of wrapping around.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    wav_ = std::make_unique<WavFileWriter>(file, path);
    return true;
}

void AudioMixer::OnFrame() {
    // Derived from total time rather than the last frame's length, so rounding never adds up: at
    // 144 fps a frame is worth 306.25 samples per channel, and four frames still give 1225.
    int64_t target = std::llround((Time::unscaledTime() - startTime_) * kOutputRate);
    // At most one second is mixed: after a 3 s stall, 1 s is rendered and the other 2 s are
    // skipped for good, as mixedFrames_ jumps to the target.
    int64_t frames = std::min<int64_t>(target - mixedFrames_, kOutputRate);  // a stall skips ahead
    mixedFrames_ = target;
    if (frames <= 0) return;
    buffer_.resize(size_t(frames) * kOutputChannels);
    Mix(buffer_);
    if (wav_) wav_->Write(buffer_);
    if (sink_) sink_(buffer_);
}

void AudioMixer::Mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.f);
    size_t frames = out.size() / kOutputChannels;
    // Sources still playing are moved down over finished or destroyed ones, which keeps their
    // order and needs no erase inside the loop.
    size_t kept = 0;
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].Get();
        if (!s || s->IsDestroying()) continue;
        auto& voices = s->voices_;
        for (size_t k = 0; k < voices.size();) {
            AudioSource::Voice& v = voices[k];
            // A 22050 Hz clip at pitch 1 gives 0.5, a 44100 Hz clip at pitch 2 gives 2. Negative
            // pitch counts as 0.
            double step = double(std::max(s->pitch, 0.f)) * v.clip->frequency() / kOutputRate;
            if (MixVoice(v, s->volume_ * v.volumeScale, step, out.data(), frames)) {
                ++k;
                continue;
            }
            // Once the main clip is erased, index 0 is a one-shot or nothing, so the flag must
            // fall with it. k stays put because the next voice slides into its place.
            if (k == 0 && s->hasMain_) s->hasMain_ = false;
            voices.erase(voices.begin() + ptrdiff_t(k));
        }
        // Clearing the flag lets the next Play or PlayOneShot list the source again.
        if (voices.empty()) s->listed_ = false;
        else sources_[kept++] = sources_[i];
    }
    sources_.resize(kept);
}

namespace {

bool MixVoice(AudioSource::Voice& v, float gain, double step, float* out, size_t frames) {
    const AudioClip& clip = *v.clip;
    const float* data = clip.data().data();
    const size_t total = size_t(clip.samples());
    const int c = clip.channels();
    const size_t right = c > 1 ? 1 : 0;  // a mono clip plays on both sides
    if (total == 0) return false;        // destroyed while playing
    if (step <= 0) return true;          // held still

    if (step == 1.0) {
        // The common case: the clip's rate is the output's, pitch 1. Whole runs, no interpolation.
        for (size_t i = 0; i < frames;) {
            size_t pos = size_t(v.position);
            // Each run stops at the buffer's end or the clip's. A looping 100-frame clip at
            // position 90 fills 735 frames with runs of 10, seven times 100, and 25.
            size_t n = std::min(frames - i, total - pos);
            const float* s = data + pos * size_t(c);
            float* o = out + i * 2;
            if (c == 1) {
                for (size_t k = 0; k < n; ++k) {
                    float x = s[k] * gain;
                    o[2 * k] += x;
                    o[2 * k + 1] += x;
                }
            } else {
                for (size_t k = 0; k < n; ++k) {
                    o[2 * k] += s[k * size_t(c)] * gain;
                    o[2 * k + 1] += s[k * size_t(c) + right] * gain;
                }
            }
            i += n;
            v.position = double(pos + n);
            if (pos + n >= total) {
                if (!v.loop) return false;
                v.position = 0;
            }
        }
        return true;
    }

    // Other rates and pitches: linear interpolation between neighbouring frames.
    for (size_t i = 0; i < frames; ++i) {
        size_t a = size_t(v.position);
        // The last frame blends into the first when looping, and otherwise into itself, so nothing
        // is read past the end.
        size_t b = a + 1 < total ? a + 1 : (v.loop ? 0 : a);
        float t = float(v.position - double(a));
        const float* sa = data + a * size_t(c);
        const float* sb = data + b * size_t(c);
        // At position 2.5, samples 0.2 and 0.6 give 0.4 before the gain.
        out[2 * i] += (sa[0] + (sb[0] - sa[0]) * t) * gain;
        out[2 * i + 1] += (sa[right] + (sb[right] - sa[right]) * t) * gain;
        v.position += step;
        if (v.position >= double(total)) {
            if (!v.loop) return false;
            // Keeps the overshoot so loops stay in time: 101 in a 100-frame clip becomes 1. fmod
            // also copes with a step longer than the clip.
            v.position = std::fmod(v.position, double(total));
        }
    }
    return true;
}

}  // namespace

}  // namespace orvel
