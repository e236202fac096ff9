/*
 * Forwards a clip's address to GameUtils, keeping that dependency out of the header.
 */
#include "shell/chat/ChatVoice.h"

#include "shell/camera/GameUtils.h"

void PlayChatVoice(const std::string& audioUrl) { GameUtils::AudioDownloadAndPlay(audioUrl); }
