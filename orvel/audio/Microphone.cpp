/*
 * Simulates a microphone by computing its samples from the clock instead of reading a device. The
 * first call that touches the state registers a frame hook, and from then on each frame tops up
 * the current buffer with the samples due since recording began. Start hands out the clip that the
 * hook fills, GetPosition reports how far it has got, and End drops the state's share of it. The
 * state lives in the engine's statics, so these calls need a current engine.
 */
#include "orvel/audio/Microphone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "orvel/Engine.h"
#include "orvel/Time.h"

namespace orvel {
namespace {

constexpr const char* kDeviceName = "Headless Microphone";

struct MicrophoneState {
    MicrophoneInput input;
    std::shared_ptr<AudioClip> buffer;
    bool recording = false;
    bool loop = false;
    double startTime = 0;
    int64_t written = 0;  // samples heard since Start
    uint64_t hook = 0;

    // Brings the buffer up to the clock: every sample heard since the last frame.
    void Capture() {
        if (!recording || !buffer) return;
        int64_t length = buffer->samples();
        if (length == 0) return;  // the buffer was destroyed
        // Counting from the start time rather than adding up frame steps keeps rounding errors
        // from building up. Half a second at 8000 Hz gives a target of 4000, whatever the frame
        // rate was.
        int64_t target = std::llround((Time::unscaledTime() - startTime) * buffer->frequency());
        if (!loop) target = std::min(target, length);
        auto& data = buffer->data();
        for (; written < target; ++written) data[size_t(written % length)] = Sample(written);
    }

    float Sample(int64_t n) const {
        double t = double(n) / buffer->frequency();
        if (input.kind == MicrophoneInput::File && input.file && input.file->samples() > 0) {
            // The file's first channel, resampled to the buffer's rate (nearest), looping.
            const AudioClip& f = *input.file;
            // The cast drops the fraction: sample 8 of an 8000 Hz buffer lies at 0.001 s, which is
            // 44.1 in a 44100 Hz file, so frame 44 is used. In stereo data that is element 88.
            int64_t i = int64_t(t * f.frequency()) % f.samples();
            return f.data()[size_t(i) * size_t(f.channels())];
        }
        return float(0.5 * std::sin(2 * std::numbers::pi * input.toneHz * t));
    }
};

MicrophoneState& State() {
    auto& s = Engine::Current().Statics<MicrophoneState>();
    // Zero means not yet registered, so the hook is added once per state. It captures the state by
    // reference, which must therefore stay at one address while the hook is in place.
    if (!s.hook) s.hook = Engine::Current().AddFrameHook(FramePhase::BeforeUpdate, [&s] { s.Capture(); });
    return s;
}

bool IsDevice(const MicrophoneState& s, const std::string& name) {
    return s.input.kind != MicrophoneInput::None && (name.empty() || name == kDeviceName);
}

}  // namespace

bool MicrophoneInput::Parse(const std::string& text, MicrophoneInput& out, std::string& error) {
    out = MicrophoneInput{};
    if (text == "none") {
        out.kind = None;
        out.label = "none";
        return true;
    }
    if (text == "tone" || text.rfind("tone:", 0) == 0) {
        double hz = 440;
        if (text.size() > 5) {
            std::istringstream in(text.substr(5));
            // The eof test makes the number fill the whole text, so "tone:440Hz" is refused. A
            // bare "tone:" does not get here and keeps 440.
            if (!(in >> hz) || !in.eof() || !(hz > 0 && hz <= 20000)) {
                error = "--mic tone:HZ takes a frequency of 1 to 20000 Hz (not \"" + text.substr(5) + "\")";
                return false;
            }
        }
        out.kind = Tone;
        out.toneHz = hz;
        std::ostringstream label;
        label << "tone " << hz << " Hz";
        out.label = label.str();
        return true;
    }
    std::ifstream in(text, std::ios::binary);
    if (!in) {
        error = "--mic: cannot read " + text + " (give none, tone, tone:HZ or a WAV file)";
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string why;
    out.file = AudioClip::DecodeWav(text, bytes.str(), why);
    if (!out.file || out.file->samples() == 0) {
        error = "--mic: " + text + " is not a usable WAV file" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    out.kind = File;
    out.label = "file " + text;
    return true;
}

std::vector<std::string> Microphone::devices() {
    if (State().input.kind == MicrophoneInput::None) return {};
    return {kDeviceName};
}

std::shared_ptr<AudioClip> Microphone::Start(const std::string& deviceName, bool loop, int lengthSec, int frequency) {
    MicrophoneState& s = State();
    // The upper limits also keep the sample count below within an int: 3600 * 192000 is
    // 691,200,000.
    if (!IsDevice(s, deviceName) || lengthSec < 1 || lengthSec > 3600 || frequency < 1 || frequency > 192000) return nullptr;
    auto buffer = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
    if (!buffer) return nullptr;
    // A Start during a recording replaces the buffer; the earlier clip stays with whoever holds it
    // but is no longer filled.
    s.buffer = buffer;
    s.recording = true;
    s.loop = loop;
    s.startTime = Time::unscaledTime();
    s.written = 0;
    return buffer;
}

void Microphone::End(const std::string& deviceName) {
    MicrophoneState& s = State();
    if (!IsDevice(s, deviceName)) return;
    s.recording = false;
    s.buffer.reset();
}

bool Microphone::IsRecording(const std::string& deviceName) {
    MicrophoneState& s = State();
    return IsDevice(s, deviceName) && s.recording;
}

int Microphone::GetPosition(const std::string& deviceName) {
    MicrophoneState& s = State();
    if (!IsDevice(s, deviceName) || !s.recording || !s.buffer || s.buffer->samples() == 0) return 0;
    return int(s.loop ? s.written % s.buffer->samples() : s.written);
}

void Microphone::SetInput(MicrophoneInput input) {
    MicrophoneState& s = State();
    s.input = std::move(input);
    if (s.input.kind == MicrophoneInput::None) s.recording = false;
}

}  // namespace orvel
