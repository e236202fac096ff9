#include "shell/chat/ChatVoice.h"

#include "orvel/Log.h"
#include "shell/chat/AudioRecorder.h"

void PlayChatVoice(const std::string& audioUrl) {
    if (AudioRecorder* recorder = AudioRecorder::inst()) recorder->DownloadAndPlay(audioUrl);
    else orvel::Log::Warning("Chat voice: no AudioRecorder in the scene to play " + audioUrl + "; add one to a persistent object");
}
