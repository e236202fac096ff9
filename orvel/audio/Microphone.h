#pragma once
// The microphone stand-in. The device list holds one headless microphone (or none); it records
// from a generated tone or a WAV file chosen at start (`gameshell run --mic`). While recording,
// its write position advances with the frame clock's unscaled time (real time, or fixed steps),
// filling the buffer clip it handed out.
//
//   auto buffer = orvel::Microphone::Start("", false, 10, 8000);
//   ... frames later: orvel::Microphone::GetPosition("") samples are in `buffer`.
#include <memory>
#include <string>
#include <vector>

#include "orvel/assets/AudioClip.h"

namespace orvel {

// What the headless microphone hears: "tone" (440 Hz), "tone:HZ", a WAV file's path, or "none"
// (the device has no microphone).
struct MicrophoneInput {
    enum Kind { None, Tone, File } kind = Tone;
    double toneHz = 440;
    std::shared_ptr<AudioClip> file;
    std::string label = "tone 440 Hz";

    // False with `error` for an unreadable file or a bad tone.
    static bool Parse(const std::string& text, MicrophoneInput& out, std::string& error);
};

class Microphone {
public:
    // The device names; empty when the device has no microphone.
    static std::vector<std::string> devices();
    // Starts recording into a new buffer clip of lengthSec × frequency samples (mono); "" is the
    // default device. Null when there is no such device or the values are out of range. A buffer
    // that does not loop stops filling when full (and keeps recording until End).
    static std::shared_ptr<AudioClip> Start(const std::string& deviceName, bool loop, int lengthSec, int frequency);
    static void End(const std::string& deviceName);
    static bool IsRecording(const std::string& deviceName);
    // Samples written into the buffer so far (wrapping for a looping buffer); 0 when not recording.
    static int GetPosition(const std::string& deviceName);

    // What the device hears from now on (the runner's --mic; tests).
    static void SetInput(MicrophoneInput input);
};

}  // namespace orvel
