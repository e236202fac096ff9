#pragma once
// What GameUtils asks of the voice recorder. The recorder lives in a higher layer (chat/), so it
// fills this link in when it starts and clears it when it goes; until then the audio
// operations of GameUtils log that there is no recorder.
#include <functional>
#include <string>

struct VoiceRecorderLink {
    std::function<void()> startRecord;
    std::function<void()> stopRecord;  // the recorder's results are not needed here
    std::function<float()> getLevelMax;
    std::function<void(const std::string& url)> downloadAndPlay;

    bool connected() const { return bool(startRecord); }
    // The link of the running app.
    static VoiceRecorderLink& Get();
};
