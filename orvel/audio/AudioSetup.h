#pragma once
// The runner's audio flags: where the mix goes (--audio-out) and what the microphone hears (--mic).
#include <string>

namespace orvel {

class Engine;

// `audioOut`: a WAV file to write the mix to ("" writes nothing). `mic`: as MicrophoneInput::Parse
// ("" keeps the default tone). False with `error` when the file cannot be written or read.
bool ConfigureAudio(Engine& engine, const std::string& audioOut, const std::string& mic, std::string& error);

}  // namespace orvel
