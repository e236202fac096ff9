#pragma once
// How a voice bubble plays its clip: download it and play it on the sound manager's chat channel.
#include <string>

void PlayChatVoice(const std::string& audioUrl);
