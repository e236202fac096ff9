/*
 * Passes the registration on to AudioRecorder, the one type registered here.
 */
#include "shell/chat/ChatTypes.h"

#include "shell/chat/AudioRecorder.h"

void RegisterChatTypes() { AudioRecorder::RegisterType(); }
