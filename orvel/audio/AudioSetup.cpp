/*
 * Applies the microphone setting first, parsed into a local so that bad input leaves the current
 * one unchanged, then opens the WAV file if one is named.
 */
#include "orvel/audio/AudioSetup.h"

#include "orvel/Engine.h"
#include "orvel/audio/AudioMixer.h"
#include "orvel/audio/Microphone.h"

namespace orvel {

bool ConfigureAudio(Engine& engine, const std::string& audioOut, const std::string& mic, std::string& error) {
    if (!mic.empty()) {
        MicrophoneInput input;
        if (!MicrophoneInput::Parse(mic, input, error)) return false;
        Microphone::SetInput(std::move(input));
    }
    return audioOut.empty() || engine.Statics<AudioMixer>().WriteToWav(audioOut, error);
}

}  // namespace orvel
