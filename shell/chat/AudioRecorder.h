#pragma once
// Records a short voice message from the microphone, encodes it as WAV, keeps a copy under the
// temporary cache's "recordings" folder and uploads it as a form to the voice server, whose
// reply goes to the script function "OnGetAudio"; downloads voice clips by address and plays
// them on the sound manager's chat channel. One per app, on a persistent object of the scene.
#include <memory>
#include <string>

#include "orvel/Component.h"
#include "orvel/Sequence.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/native/JavaBridge.h"

enum class AudioRecordResultState { Success = 0, NoMicrophone = 1, TooShort = 2 };

class AudioRecorder : public orvel::Component {
public:
    // Class-wide values (per app). The form values stay the field names until the scripts set them.
    struct Shared {
        orvel::Ref<AudioRecorder> inst;
        std::string uploadUrl = DefaultUploadUrl();
        std::string uid = "uid";
        std::string token = "token";
        std::string logintime = "logintime";
        std::string plantform = "plantform";
        std::string appversion = "appversion";
    };
    static Shared& Statics();
    static AudioRecorder* inst();
    // "voiceUploadUrl" of the built-in platform configuration, else the local voice server.
    static std::string DefaultUploadUrl();
    static constexpr const char* kFallbackUploadUrl = "http://127.0.0.1/upload.php";
    static constexpr int kFrequency = 8000;

    int maxClipLength = 10;
    bool isRecording = false;
    std::shared_ptr<orvel::AudioClip> recordedClip;
    int _sampleWindow = 128;
    float recordTimer = 0;
    float startTime = 0;
    orvel::native::JavaObjectPtr activity;

    AudioRecordResultState StartRecord();
    float GetLevelMax();
    AudioRecordResultState StopRecord(std::string& filePath, std::string& data);
    // Posts the form and hands the reply to "OnGetAudio"; errors end it silently.
    orvel::Sequence UploadAudio(std::string url, std::string data);
    void DownloadAndPlay(const std::string& url);

    // Where recordings are kept, and the name of one made now (UTC "yyMMdd-HHmmss-fff.wav").
    static std::string RecordingsFolder();
    static std::string RecordingName();

    static void RegisterType();
    // Becomes `inst` and the recorder GameUtils' audio operations reach.
    void OnCreate() override;
    void OnDestroy() override;

private:
    orvel::Sequence DownloadAndPlaySequence(std::string url);
    static bool HasMicrophone();
};
