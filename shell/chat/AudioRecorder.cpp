/*
 * Takes a voice message from the microphone to the voice server and plays clips fetched by
 * address. StartRecord opens a fresh buffer, GetLevelMax samples it while it fills, and StopRecord
 * cuts it to the recorded part, encodes it, writes a file and starts UploadAudio; the calls must
 * come in that order because they share recordedClip, startTime and the default device. Uploads
 * and downloads run as sequences that suspend until the web request is done. The live instance and
 * the form values sit in per-engine statics, and OnCreate publishes the recorder to the lower
 * layer through VoiceRecorderLink.
 */
#include "shell/chat/AudioRecorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/audio/Microphone.h"
#include "orvel/web/WebRequest.h"
#include "shell/camera/VoiceRecorderLink.h"
#include "shell/chat/VoiceWav.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/SoundManager.h"
#include "shell/script/ScriptFunctions.h"
#include "shell/script/ScriptUtil.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultDevice = "";  // the default microphone
// A reply of 1023 bytes is dropped without a log line, one of 1024 goes on to the WAV decoder.
constexpr size_t kMinDownloadBytes = 1024;  // anything shorter is an error page, not a clip
// A voice clip of a minute and a half at 44.1 kHz, 16-bit stereo; anything longer is no chat message.
constexpr uint64_t kMaxDownloadBytes = uint64_t(16) << 20;
// The voice server answers with the clip's address or id.
constexpr uint64_t kMaxUploadAnswerBytes = 64 * 1024;

}  // namespace

// The values belong to the current engine, so a caller needs one; inst() checks for it first.
AudioRecorder::Shared& AudioRecorder::Statics() { return orvel::Engine::Current().Statics<Shared>(); }

// Null when no engine is current, when no recorder has been created, and already while the
// recorder is being destroyed, so callers must test the result each time.
AudioRecorder* AudioRecorder::inst() {
    if (!orvel::Engine::HasCurrent()) return nullptr;
    AudioRecorder* r = Statics().inst.Get();
    return r && !r->IsDestroying() ? r : nullptr;
}

std::string AudioRecorder::DefaultUploadUrl() {
    // A setting of the app package, beside the other server addresses of its platform configuration.
    if (auto config = orvel::Resources::Load<orvel::TextAsset>("plantformConfig")) {
        // With exceptions turned off, malformed JSON gives a discarded value that is no object, so
        // a broken configuration ends at the fallback address instead of throwing.
        auto j = nlohmann::json::parse(config->text(), nullptr, false);
        if (j.is_object() && j.contains("voiceUploadUrl")) {
            if (j["voiceUploadUrl"].is_string()) return j["voiceUploadUrl"].get<std::string>();
            orvel::Log::Warning("plantformConfig: \"voiceUploadUrl\" must be a text such as \"http://HOST/upload.php\"; using " +
                                std::string(kFallbackUploadUrl));
        }
    }
    return kFallbackUploadUrl;
}

void AudioRecorder::RegisterType() {
    orvel::ComponentTypes::Register<AudioRecorder>("AudioRecorder").Field("maxClipLength", &AudioRecorder::maxClipLength);
}

void AudioRecorder::OnCreate() {
    // The newest recorder takes over both inst and the link; the closures below hold a Ref and
    // look it up on every call, so a call after the recorder is gone does nothing or gives 0.
    Statics().inst = this;
    // GameUtils sits in a lower layer; it reaches the recorder through this link.
    orvel::Ref<AudioRecorder> self = this;
    VoiceRecorderLink& link = VoiceRecorderLink::Get();
    link.startRecord = [self] {
        if (AudioRecorder* r = self.Get()) r->StartRecord();
    };
    link.stopRecord = [self] {
        std::string filePath, data;
        if (AudioRecorder* r = self.Get()) r->StopRecord(filePath, data);
    };
    link.getLevelMax = [self] {
        AudioRecorder* r = self.Get();
        return r ? r->GetLevelMax() : 0.f;
    };
    link.downloadAndPlay = [self](const std::string& url) {
        if (AudioRecorder* r = self.Get()) r->DownloadAndPlay(url);
    };
}

void AudioRecorder::OnDestroy() {
    // Only the recorder that is still registered clears the link. If a second one was created
    // meanwhile, the link already points to it and must survive the end of the first.
    if (Statics().inst.Get() == this) VoiceRecorderLink::Get() = VoiceRecorderLink{};
}

bool AudioRecorder::HasMicrophone() { return !orvel::Microphone::devices().empty(); }

AudioRecordResultState AudioRecorder::StartRecord() {
    if (orvel::Application::platform() == orvel::RuntimePlatform::Android) {
        auto& java = orvel::native::JavaBridge::Current();
        // The activity is fetched on the first start and kept for later ones.
        if (!activity) activity = java.CurrentActivity();
        // Asks the player for the permission; recording goes on without waiting for the answer.
        if (activity) try {
                // A failing permission call is swallowed, so that it cannot keep the recording
                // from starting.
                activity->Call("checkRecordPermission");
            } catch (const std::exception&) {
            }
    }
    if (!HasMicrophone()) return AudioRecordResultState::NoMicrophone;
    // The previous clip is destroyed here, so anything that still needs it must have taken its
    // data before a new recording starts.
    if (recordedClip) recordedClip->Destroy();
    recordedClip.reset();
    recordTimer = 0;
    // StopRecord subtracts this from the engine time to get the recorded length.
    startTime = float(orvel::Time::time());
    recordedClip = orvel::Microphone::Start(kDefaultDevice, false, maxClipLength, kFrequency);
    if (!recordedClip) return AudioRecordResultState::NoMicrophone;  // a clip length the device refuses
    isRecording = true;
    orvel::Log::Info("start record-------------");
    return AudioRecordResultState::Success;
}

// Returns the highest squared sample of the latest window, not the amplitude: a peak of -0.5 gives
// 0.25. Without a running recording or with too few samples it returns 0.
float AudioRecorder::GetLevelMax() {
    if (!HasMicrophone() || !orvel::Microphone::IsRecording(kDefaultDevice) || !recordedClip) return 0;
    int position = orvel::Microphone::GetPosition(kDefaultDevice);
    const int window = std::max(_sampleWindow, 1);
    // Keeps the read offset below from going negative: with a window of 128, position 129 is the
    // first accepted and reads from 0.
    if (position <= window) return 0;
    // The buffer holds the window for all channels, and at least one channel is assumed so that it
    // is not empty.
    std::vector<float> samples(size_t(window) * size_t(std::max(recordedClip->channels(), 1)));
    // The window ends just short of the write position: at position 1000 with a window of 128 it
    // starts at 871 and covers up to 998.
    if (!recordedClip->GetData(samples, position - (window + 1))) {
        orvel::Log::Warning("AudioRecorder.GetLevelMax: the recording buffer cannot be read");
        return 0;
    }
    float peak = 0;
    for (float s : samples) peak = std::max(peak, s * s);
    return peak;
}

// Both outputs are empty unless the recording gets as far as encoding. On Success data holds the
// WAV bytes, while filePath may still be empty if the file could not be written.
AudioRecordResultState AudioRecorder::StopRecord(std::string& filePath, std::string& data) {
    filePath.clear();
    data.clear();
    if (!HasMicrophone() || !orvel::Microphone::IsRecording(kDefaultDevice)) {
        recordTimer = 0;
        return AudioRecordResultState::NoMicrophone;
    }
    orvel::Log::Info("stop record---------------");
    isRecording = false;
    recordTimer = float(orvel::Time::time()) - startTime;
    // The length is measured by the engine clock, so 0.4 s is discarded and 0.5 s is kept.
    if (recordTimer < 0.5f) {
        recordTimer = 0;
        orvel::Microphone::End(kDefaultDevice);
        return AudioRecordResultState::TooShort;
    }
    std::shared_ptr<orvel::AudioClip> buffer = recordedClip;
    // A script may have restarted the microphone with another buffer: never read past this one.
    int length = std::min(orvel::Microphone::GetPosition(kDefaultDevice), buffer ? buffer->samples() : 0);
    // The second test also rejects a buffer whose whole capacity is under one second, for example
    // fewer than 8000 samples at 8000 Hz, however much of it was filled.
    if (length <= 0 || !buffer || buffer->samples() < buffer->frequency()) {
        recordTimer = 0;
        orvel::Microphone::End(kDefaultDevice);
        return AudioRecordResultState::TooShort;
    }
    try {
        auto trimmed = orvel::AudioClip::Create(buffer->name(), length, buffer->channels(), buffer->frequency());
        if (!trimmed) throw std::runtime_error("cannot make a clip of " + std::to_string(length) + " samples");
        // Copies as many values as the trimmed clip holds, dropping the unrecorded tail: two
        // seconds in a ten-second mono buffer at 8000 Hz keep 16000 of 80000 values.
        std::copy_n(buffer->data().begin(), trimmed->data().size(), trimmed->data().begin());
        // The trimmed clip takes the member's place before the full buffer is destroyed; the local
        // buffer pointer keeps the old one reachable until then.
        recordedClip = trimmed;
        buffer->Destroy();
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("AudioRecorder.StopRecord: ") + e.what());
        return AudioRecordResultState::TooShort;
    }
    orvel::Microphone::End(kDefaultDevice);
    data = voice_wav::Encode(*recordedClip);

    std::error_code ec;
    fs::path folder = RecordingsFolder();
    // The error code overload does not throw; if the folder cannot be made, the stream fails to
    // open and the warning below reports it.
    fs::create_directories(folder, ec);
    fs::path file = folder / RecordingName();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors that would otherwise stay hidden in the stream's buffer,
    // so filePath is set only once the bytes were handed over.
    if (out.write(data.data(), std::streamsize(data.size())) && out.flush()) {
        filePath = file.string();
    } else {
        orvel::Log::Warning("AudioRecorder: cannot keep the recording in " + file.string() + "; it is still uploaded");
    }
    // Uploads the bytes in memory, not the file, and passes a copy because data is also the
    // caller's result.
    StartSequence(UploadAudio(Statics().uploadUrl, data));
    return AudioRecordResultState::Success;
}

// The parameters are taken by value because the sequence outlives the call that starts it;
// references would dangle after the first suspension.
orvel::Sequence AudioRecorder::UploadAudio(std::string url, std::string data) {
    Shared& s = Statics();
    auto req = orvel::web::WebRequest::PostForm(url, {
        {"audio", std::move(data), "audio.dat", "application/octet-stream"},
        {"uid", s.uid, "", ""},
        {"plantform", s.plantform, "", ""},
        {"appversion", s.appversion, "", ""},
        {"logintime", s.logintime, "", ""},
        {"token", s.token, "", ""},
    });
    req->SetMaxBytes(kMaxUploadAnswerBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    // On failure the scripts hear nothing; OnGetAudio is called only with the text of a reply that
    // arrived.
    if (req->failed()) {
        orvel::Log::Warning("AudioRecorder: the voice upload to " + url + " failed: " + req->errorText());
        co_return;
    }
    ScriptUtil::CallMethod2(ScriptFunctions::OnGetAudio, {req->text()});
}

void AudioRecorder::DownloadAndPlay(const std::string& url) { StartSequence(DownloadAndPlaySequence(url)); }

orvel::Sequence AudioRecorder::DownloadAndPlaySequence(std::string url) {
    auto req = orvel::web::WebRequest::Get(url);
    req->SetMaxBytes(kMaxDownloadBytes);
    req->Send();
    co_await orvel::WaitDone(req);
    // Failed and too short downloads end here quietly; only a reply long enough to be a clip and
    // yet undecodable is logged.
    if (req->failed() || req->bytes().size() < kMinDownloadBytes) co_return;
    std::string error;
    auto clip = orvel::AudioClip::DecodeWav(orvel::AssetLoaders::AssetName(url), req->bytes(), error);
    if (!clip) {
        orvel::Log::Warning("AudioRecorder: the voice clip " + url + " is not a WAV file: " + error);
        co_return;
    }
    if (auto* sound = AppFacade::Instance().GetManager<SoundManager>(ManagerName::Sound)) sound->PlayChatAudio(clip, 1);
}

std::string AudioRecorder::RecordingsFolder() { return orvel::Application::temporaryCachePath() + "/recordings"; }

// Two recordings made within the same millisecond would get the same name, and the later would
// replace the earlier since StopRecord truncates the file.
std::string AudioRecorder::RecordingName() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // The reentrant form fills the local struct rather than a shared static one.
    gmtime_r(&seconds, &utc);
    char name[64];  // room for any int fields, so the compiler sees no truncation
    // The year counts from 1900 and the month from 0, so tm_year 124 gives 24 and tm_mon 2 gives
    // 03.
    std::snprintf(name, sizeof name, "%02d%02d%02d-%02d%02d%02d-%03d.wav", utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms));
    return name;
}
