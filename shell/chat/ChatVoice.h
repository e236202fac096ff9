#pragma once
// How a voice bubble plays its clip: as the scripts' GameUtils.AudioDownloadAndPlay does, so the
// voice recorder downloads it and plays it on the sound manager's chat channel (without a
// recorder in the scene a warning says so).
#include <string>

void PlayChatVoice(const std::string& audioUrl);
