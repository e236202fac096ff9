#pragma once
// Registers the component types of chat and voice that scenes may name ("AudioRecorder").
void RegisterChatTypes();
