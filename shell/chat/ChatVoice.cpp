#include "shell/chat/ChatVoice.h"

#include "orvel/Log.h"

void PlayChatVoice(const std::string& audioUrl) {
    orvel::Log::Info("Chat voice: no voice player yet for " + audioUrl);
}
