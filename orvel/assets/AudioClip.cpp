/*
 * Turns WAV bytes into float samples and back with libsndfile, which works on a string in memory
 * through the Mem callbacks, and copies ranges in and out of a clip. Decoding goes through
 * DecodeWavSamples, whose result can back several clips; DecodeWav wraps it for a single one. A
 * clip reads from shared_ while that is set and from own_ afterwards; Unshare makes that one-way
 * switch before the first write. Decoding and Create apply the same limits to channels, rate and
 * sample total.
 */
#include "orvel/assets/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace orvel {
namespace {

// libsndfile reads and writes through these callbacks over a byte buffer in memory.
struct MemoryFile {
    std::string* bytes;
    sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size()); }
// Positions past the end are accepted: MemRead then yields 0, and MemWrite fills the gap with zero
// bytes. A negative target fails and leaves pos as it was.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? sf_count_t(f->bytes->size()) : 0;
    sf_count_t pos = base + offset;
    if (pos < 0) return -1;
    f->pos = pos;
    return pos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = sf_count_t(f->bytes->size());
    if (f->pos >= size || count <= 0) return 0;
    sf_count_t n = std::min(count, size - f->pos);
    std::memcpy(ptr, f->bytes->data() + f->pos, size_t(n));
    f->pos += n;
    return n;
}
// Overwrites in place and grows the string only past its end, so libsndfile can seek back and
// correct the header. With 100 bytes held, 4 bytes at 40 leave the length at 100, while 4 bytes at
// 100 make it 104.
sf_count_t MemWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0) return 0;
    size_t end = size_t(f->pos + count);
    if (end > f->bytes->size()) f->bytes->resize(end);
    std::memcpy(f->bytes->data() + f->pos, ptr, size_t(count));
    f->pos += count;
    return count;
}
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// SF_VIRTUAL_IO fixes this order. MemLength and MemTell have the same signature, so swapping them
// would still compile.
SF_VIRTUAL_IO MemoryIo() { return SF_VIRTUAL_IO{MemLength, MemSeek, MemRead, MemWrite, MemTell}; }

}  // namespace

// DecodeWavSamples creates the samples as a non-const object and keeps no pointer to them, which
// is what makes it legal to move out of them here.
std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::string name, const std::string& bytes, std::string& error) {
    auto decoded = DecodeWavSamples(bytes, error);
    if (!decoded) return nullptr;
    // The only holder: the clip takes the samples over instead of sharing them.
    auto& samples = const_cast<AudioSamples&>(*decoded);
    return std::make_shared<AudioClip>(std::move(name), samples.channels, samples.frequency, std::move(samples.samples));
}

std::shared_ptr<const AudioSamples> AudioClip::DecodeWavSamples(std::string bytes, std::string& error) {
    // Only a RIFF (or RIFX, RF64) file of WAVE reaches libsndfile: on anything else it would probe
    // every format it knows, and its MP3 decoder writes its warnings to stderr.
    bool riff = bytes.size() >= 12 && (bytes.compare(0, 4, "RIFF") == 0 || bytes.compare(0, 4, "RIFX") == 0 ||
                                       bytes.compare(0, 4, "RF64") == 0);
    if (!riff || bytes.compare(8, 4, "WAVE") != 0) {
        error = "not a WAV file (no RIFF WAVE header)";
        return nullptr;
    }
    MemoryFile file{&bytes};  // the virtual file needs a mutable buffer
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    SNDFILE* snd = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!snd) {
        error = std::string("not a readable WAV: ") + sf_strerror(nullptr);
        return nullptr;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
        sf_close(snd);
        error = "not a WAV file";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 16 || info.samplerate < 1 || info.samplerate > 384000 || info.frames < 0 ||
        uint64_t(info.frames) * uint64_t(info.channels) > kMaxSamples) {
        sf_close(snd);
        error = "WAV with " + std::to_string(info.channels) + " channels, " + std::to_string(info.samplerate) +
                " Hz and " + std::to_string(info.frames) + " frames is out of range";
        return nullptr;
    }
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    // Counts frames, not floats: a stereo file that claims 1000 frames but holds 600 gives got =
    // 600 and keeps 1200 floats.
    sf_count_t got = sf_readf_float(snd, samples.data(), info.frames);
    sf_close(snd);
    if (got < 0) {
        error = "corrupt WAV data";
        return nullptr;
    }
    samples.resize(size_t(got) * size_t(info.channels));  // a truncated file keeps what it has
    // Float data is passed on as stored; the clip's samples lie in [-1, 1], NaN being silence.
    for (float& sample : samples) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    auto decoded = std::make_shared<AudioSamples>();
    decoded->channels = info.channels;
    decoded->frequency = info.samplerate;
    decoded->samples = std::move(samples);
    return decoded;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
    if (lengthSamples < 0 || channels < 1 || channels > 16 || frequency < 1 || frequency > 384000 ||
        uint64_t(lengthSamples) * uint64_t(channels) > kMaxSamples)
        return nullptr;
    return std::make_shared<AudioClip>(std::move(name), channels, frequency,
                                       std::vector<float>(size_t(lengthSamples) * size_t(channels)));
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
    const std::vector<float>& samples = data();
    if (samples.empty() || offsetSamples < 0) return false;
    // The empty check above also keeps this modulo from dividing by zero. In a stereo clip of 4
    // frames (8 floats), offset 3 starts at float 6: a request for 6 floats copies 2, wraps to 0
    // and copies 4.
    size_t at = (size_t(offsetSamples) * size_t(channels_)) % samples.size();
    for (size_t done = 0; done < out.size();) {
        size_t n = std::min(out.size() - done, samples.size() - at);
        std::copy_n(samples.data() + at, n, out.data() + done);
        done += n;
        at = 0;
    }
    return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetSamples) {
    // The const data() is asked first so that a refused call does not copy shared samples. Input
    // longer than the clip wraps over itself, so the later samples win.
    if (std::as_const(*this).data().empty() || offsetSamples < 0) return false;
    std::vector<float>& samples = data();
    size_t at = (size_t(offsetSamples) * size_t(channels_)) % samples.size();
    for (size_t done = 0; done < in.size();) {
        size_t n = std::min(in.size() - done, samples.size() - at);
        std::copy_n(in.data() + done, n, samples.data() + at);
        done += n;
        at = 0;
    }
    return true;
}

// Drops only this clip's hold on shared samples; other clips keep theirs. Swapping with a
// temporary gives the memory back, which clear() would not.
void AudioClip::Destroy() {
    destroyed_ = true;
    shared_.reset();
    std::vector<float>().swap(own_);
}

void AudioClip::Unshare() {
    if (!shared_) return;
    // Copied before the reset, which frees the samples if this was their last holder.
    own_ = shared_->samples;
    shared_.reset();
}

std::string AudioClip::EncodeWav(int channels, int frequency, const std::vector<float>& interleaved) {
    if (channels < 1 || frequency < 1) return {};
    std::string out;
    MemoryFile file{&out};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = frequency;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* snd = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!snd) return {};
    sf_command(snd, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The division drops floats that do not fill a frame: 5 floats in stereo write 2 frames.
    sf_writef_float(snd, interleaved.data(), sf_count_t(interleaved.size() / size_t(channels)));
    // Closing completes the header in `out`, so it must come before the return.
    sf_close(snd);
    return out;
}

}  // namespace orvel
