// The voice recorder against the dev server on loopback, which parses the multipart form and
// keeps what it received; recordings come from the microphone stand-in's tone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioSetup.h"
#include "orvel/audio/Microphone.h"
#include "shell/camera/GameUtils.h"
#include "shell/chat/AudioRecorder.h"
#include "shell/chat/ChatVoice.h"
#include "shell/chat/VoiceWav.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/SoundManager.h"
#include "shell/script/LuaManager.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"
#include "tests/support/ContentServing.h"

namespace fs = std::filesystem;
using State = AudioRecordResultState;

namespace {

// Drives a recording from end to end: engine frames feed the microphone, `StopRecord` encodes the
// WAV, the upload runs over later frames, and the server's reply comes back to the Lua function
// `OnGetAudio`, which appends it to `replies`. Tests therefore step the engine until a result
// shows up, or for a fixed time when they expect none. The server and the engine's cache share one
// temporary folder, so files written to `dir` can be downloaded by URL.
class AudioRecorderTest : public ::testing::Test {
protected:
    AudioRecorderTest() {
        orvel::Log::SetConsoleEnabled(false);
        server = test::ServeContent(dir.path());
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.app.temporaryCachePath = dir / "cache";
        engine = std::make_unique<orvel::Engine>(options);
        auto* host = orvel::GameObject::Create("GameManager");
        for (int i = 0; i < SoundManager::kChannels; ++i) host->AddComponent<orvel::AudioSource>();
        sound = AppFacade::Instance().AddManager<SoundManager>(ManagerName::Sound);
        InstallShellExports();
        lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua)->lua();
        // The reply handler must exist before the first upload ends, since `Replies` counts what
        // it has stored.
        lua->DoString("replies = {} function OnGetAudio(text) replies[#replies + 1] = text end");
        recorder = orvel::GameObject::Create("Voice")->AddComponent<AudioRecorder>();
        // Set after the engine is built, because building an engine assigns this address from the
        // configuration and would overwrite an earlier value.
        AudioRecorder::Statics().uploadUrl = Url("/upload.php");
        engine->Step();
    }
    ~AudioRecorderTest() override {
        // The engine goes first, while the server still listens, so its transfers do not lose
        // their peer before they are shut down.
        engine.reset();
        server->Stop();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port()) + path; }
    int Replies() { return int(lua->DoString("return #replies")[0].toNumber()); }
    // Records for `frames` frames of 1/30 s and stops.
    State Record(int frames, std::string& path, std::string& data) {
        // Every 30 frames make one second, or 8000 samples. `path` and `data` are filled or
        // cleared by `StopRecord`, not here.
        EXPECT_EQ(recorder->StartRecord(), State::Success);
        engine->RunFrames(uint64_t(frames));
        return recorder->StopRecord(path, data);
    }

    // Declared first and so destroyed last, after the server and engine that use the folder.
    test::TempDir dir;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<orvel::Engine> engine;
    SoundManager* sound = nullptr;
    lua::State* lua = nullptr;
    AudioRecorder* recorder = nullptr;
};

// Reads a little-endian number. The `uint8_t` casts stop bytes from 0x80 up from being
// sign-extended: 48000 is stored as 80 BB 00 00 and gives 128 + 187 × 256. The caller must make
// sure that `at + 3` is inside the string.
uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST_F(AudioRecorderTest, ThreeSecondsAreSavedAndUploadedAsTheFormInOrder) {
    EXPECT_EQ(AudioRecorder::inst(), recorder);
    std::string path, data;
    // 90 frames are 3 s, so 24000 samples of two bytes, 48000 bytes after the 44-byte header.
    ASSERT_EQ(Record(90, path, data), State::Success);
    EXPECT_FALSE(recorder->isRecording);
    EXPECT_NEAR(recorder->recordTimer, 3.0, 1e-3);
    ASSERT_TRUE(recorder->recordedClip);
    // The clip ends up cut to what was recorded; while recording runs it has the length of the
    // full buffer.
    EXPECT_EQ(recorder->recordedClip->samples(), 24000);
    ASSERT_EQ(data.size(), 44u + 48000u);

    // The copy in the recordings folder, named by the UTC time.
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(dir / "cache/recordings"));
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex(R"(\d{6}-\d{6}-\d{3}\.wav)"))) << path;
    EXPECT_EQ(test::ReadFile(path), data);

    // `StopRecord` returns before the upload is done. Once the reply has reached the scripts, the
    // server has already stored the form.
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return Replies() == 1; }));
    auto uploads = server->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const UploadedForm& form = uploads[0];
    std::vector<std::string> names;
    for (auto& p : form) names.push_back(p.name);
    // Comparing whole vectors checks the order of the parts as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"audio", "uid", "plantform", "appversion", "logintime", "token"}));
    EXPECT_EQ(form[0].fileName, "audio.dat");
    EXPECT_EQ(form[0].contentType, "application/octet-stream");
    EXPECT_EQ(form[0].content, data);
    for (size_t i = 1; i < form.size(); ++i) {
        EXPECT_EQ(form[i].content, form[i].name);  // before the scripts set them: the field names
        EXPECT_TRUE(form[i].fileName.empty());
    }
    // The reply goes to the scripts as it came.
    EXPECT_EQ(lua->DoString("return replies[1]")[0].toString(),
              "audio=@audio.dat:48044:application/octet-stream\nuid=uid\nplantform=plantform\nappversion=appversion\n"
              "logintime=logintime\ntoken=token\naudio.url=/uploads/1/audio\n");

    // An independent reader (libsndfile) sees 3 seconds of the microphone's tone.
    std::string error;
    auto wav = orvel::AudioClip::DecodeWav("check", form[0].content, error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels(), 1);
    EXPECT_EQ(wav->frequency(), 8000);
    EXPECT_EQ(wav->samples(), 24000);
    // Sample 3 of a 440 Hz tone is 0.5 × sin(1.037), about 0.43. The tolerance is one step of a
    // 16-bit sample.
    EXPECT_NEAR(wav->data()[3], 0.5 * std::sin(2 * M_PI * 440 * 3 / 8000.0), 1.0 / 32767);
    // The size at offset 4 leaves out the first 8 bytes of the file, hence 36 and not 44; the one
    // at offset 40 counts sample bytes alone.
    EXPECT_EQ(U32(data, 4), 36u + 48000u);
    EXPECT_EQ(U32(data, 40), 48000u);
}

TEST_F(AudioRecorderTest, ShortOrEmptyRecordingsAndNoMicrophoneUploadNothing) {
    // Filled beforehand so that the checks below prove that a failed stop clears both outputs.
    std::string path = "x", data = "x";
    EXPECT_EQ(recorder->StopRecord(path, data), State::NoMicrophone);  // not recording
    EXPECT_TRUE(path.empty() && data.empty());

    EXPECT_EQ(Record(12, path, data), State::TooShort);  // 0.4 seconds
    EXPECT_EQ(recorder->recordTimer, 0.f);
    EXPECT_TRUE(path.empty() && data.empty());

    std::string error;
    ASSERT_TRUE(orvel::ConfigureAudio(*engine, "", "none", error));
    EXPECT_EQ(recorder->StartRecord(), State::NoMicrophone);
    EXPECT_EQ(recorder->StopRecord(path, data), State::NoMicrophone);
    EXPECT_EQ(recorder->GetLevelMax(), 0.f);

    // Nothing can be waited for here, so a wrongly started upload gets 0.3 s to show itself.
    test::StepFor(*engine, 0.3);
    EXPECT_TRUE(server->uploads().empty());
    EXPECT_FALSE(fs::exists(dir / "cache/recordings"));
    EXPECT_EQ(Replies(), 0);
}

TEST_F(AudioRecorderTest, AMicrophoneRestartedElsewhereNeverReadsPastTheRecordersBuffer) {
    // One second gives the recorder a buffer of 8000 samples. The second recording runs for 60
    // frames and reaches about sample 16000, so the length taken at the stop has to be capped at
    // the recorder's own buffer.
    recorder->maxClipLength = 1;
    ASSERT_EQ(recorder->StartRecord(), State::Success);
    auto other = orvel::Microphone::Start("", false, 10, 8000);  // a script's own recording
    engine->RunFrames(60);
    std::string path, data;
    ASSERT_EQ(recorder->StopRecord(path, data), State::Success);
    EXPECT_EQ(recorder->recordedClip->samples(), 8000);
    EXPECT_EQ(data.size(), 44u + 16000u);
}

TEST_F(AudioRecorderTest, TheLevelIsThePeakPowerOfTheLatestSamples) {
    EXPECT_EQ(recorder->GetLevelMax(), 0.f);  // idle
    recorder->StartRecord();
    EXPECT_EQ(recorder->GetLevelMax(), 0.f);  // nothing heard yet
    engine->RunFrames(3);
    // Power is the square of the amplitude: 0.5 × 0.5 = 0.25. Three frames hold 800 samples, 44
    // full waves of the tone, so a peak is surely among them.
    EXPECT_NEAR(recorder->GetLevelMax(), 0.25, 0.01);  // a tone of amplitude 0.5
}

TEST_F(AudioRecorderTest, FailedUploadsAreSilent) {
    // The first address reaches the server but names no form it knows; the second points to a port
    // other than the server's.
    for (std::string url : {Url("/no-such-form"), std::string("http://127.0.0.1:1/upload.php")}) {
        recorder->StartSequence(recorder->UploadAudio(url, "bytes"));
        test::StepFor(*engine, 0.3);
    }
    EXPECT_EQ(Replies(), 0);
}

TEST_F(AudioRecorderTest, DownloadedClipsPlayOnTheChatChannelUnlessTooShortOrBroken) {
    // At 8000 Hz this clip lasts one second and the 400 samples of the next one 0.05 s, which is
    // too short to play. The junk file has no WAV header at all.
    test::WriteFile(dir / "voice.wav", orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(8000, 0.2f)));
    test::WriteFile(dir / "tiny.wav", orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(400, 0.2f)));
    test::WriteFile(dir / "junk.wav", std::string(4096, 'j'));
    orvel::AudioSource* chat = sound->chatAudio();
    for (const char* path : {"/tiny.wav", "/junk.wav", "/missing.wav"}) {
        recorder->DownloadAndPlay(Url(path));
        test::StepFor(*engine, 0.3);
        EXPECT_FALSE(chat->isPlaying()) << path;
    }
    // The same recorder is used after three failures, so a failed download must not block the
    // next.
    recorder->DownloadAndPlay(Url("/voice.wav"));
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return chat->isPlaying(); }));
    EXPECT_EQ(chat->clip->samples(), 8000);
}

TEST_F(AudioRecorderTest, AClipLargerThanAnyVoiceMessageIsNotDownloadedWhole) {
    // A valid WAV of 18 MB: over the 16 MiB ceiling, so it fails as it arrives and never plays.
    test::WriteFile(dir / "long.wav", orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(9'000'000, 0.2f)));
    recorder->DownloadAndPlay(Url("/long.wav"));
    // The wait is longer than in the other download tests, to give a file of this size time to
    // arrive and play if nothing stopped it.
    test::StepFor(*engine, 2);
    EXPECT_FALSE(sound->chatAudio()->isPlaying());
}

TEST_F(AudioRecorderTest, ScriptsRecordWithTheirOwnFormValues) {
    // The form values belong to the class table, while `maxClipLength` and `isRecording` belong to
    // the instance. The state values are pinned as numbers because scripts receive them that way.
    auto v = lua->DoString(R"(
        local r = AudioRecorder.inst
        AudioRecorder.uid = "1001"
        AudioRecorder.token = "t0k"
        AudioRecorder.plantform = "android"
        r.maxClipLength = 5
        started = r:StartRecord()
        return AudioRecordResultState.Success, AudioRecordResultState.NoMicrophone, AudioRecordResultState.TooShort,
               started, tostring(r.isRecording)
    )");
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].toNumber(), 0);
    EXPECT_EQ(v[1].toNumber(), 1);
    EXPECT_EQ(v[2].toNumber(), 2);
    EXPECT_EQ(v[3].toNumber(), 0);
    EXPECT_EQ(v[4].toString(), "true");
    // Still recording, so the clip has its full five-second buffer.
    EXPECT_EQ(recorder->recordedClip->samples(), 5 * 8000);
    engine->RunFrames(30);
    // Lua gets the path and data as extra results, where C++ callers pass references.
    v = lua->DoString(R"(
        local state, path, data = AudioRecorder.inst:StopRecord()
        return state, #data, tostring(path:find("recordings") ~= nil), AudioRecorder.inst.recordTimer
    )");
    EXPECT_EQ(v[0].toNumber(), 0);
    EXPECT_EQ(v[1].toNumber(), 44 + 16000);
    EXPECT_EQ(v[2].toString(), "true");
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return server->uploads().size() == 1; }));
    auto form = server->uploads()[0];
    EXPECT_EQ(form[1].content, "1001");
    EXPECT_EQ(form[2].content, "android");
    // The script did not set this value, so it still holds its field name.
    EXPECT_EQ(form[3].content, "appversion");
    EXPECT_EQ(form[5].content, "t0k");
}

TEST_F(AudioRecorderTest, GameUtilsAndVoiceBubblesReachTheRecorder) {
    GameUtils::AudioStartRecord();
    EXPECT_TRUE(recorder->isRecording);
    engine->RunFrames(3);
    EXPECT_NEAR(GameUtils::AudioGetLevelMax(), 0.25, 0.01);
    // Together with the three frames above this makes 1.1 s, long enough not to be refused as too
    // short.
    engine->RunFrames(30);
    GameUtils::AudioStopRecord();
    EXPECT_FALSE(recorder->isRecording);
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return server->uploads().size() == 1; }));

    test::WriteFile(dir / "voice.wav", orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(8000, 0.2f)));
    GameUtils::AudioDownloadAndPlay(Url("/voice.wav"));
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return sound->chatAudio()->isPlaying(); }));
    // Without this stop the next wait could be met by the first playback.
    sound->chatAudio()->Stop();
    PlayChatVoice(Url("/voice.wav"));  // a voice bubble clicked in the chat panel
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return sound->chatAudio()->isPlaying(); }));

    // Without a recorder the operations do nothing.
    orvel::DestroyImmediate(recorder);
    // `recorder` dangles from here on, so the calls go through `GameUtils` alone.
    GameUtils::AudioStartRecord();
    EXPECT_EQ(GameUtils::AudioGetLevelMax(), 0.f);
}

// Samples are scaled by 32767 in both directions, so -1 becomes -32767 and not -32768; 0.25 gives
// 8191.75 and rounds to 8192.
TEST(VoiceWav, EncodesTheCanonicalHeaderAndRoundsTiesToEven) {
    orvel::Log::SetConsoleEnabled(false);
    orvel::Engine engine;
    auto clip = orvel::AudioClip::Create("c", 7, 1, 8000);
    clip->data() = {0.f, 0.5f, -0.5f, 1.f, -1.f, 1.5f, 0.25f};
    std::string wav = voice_wav::Encode(*clip);
    // Little-endian fields: 50 is 36 plus 14 sample bytes, 0x1f40 is 8000 samples per second, and
    // 0x3e80 is 16000 bytes per second at 2 bytes per sample.
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 50, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0,
                                      2, 0, 16, 0, 'd', 'a', 't', 'a', 14, 0, 0, 0};
    ASSERT_EQ(wav.size(), 44u + 14u);
    EXPECT_EQ(wav.substr(0, 44), std::string(reinterpret_cast<const char*>(header), 44));
    std::vector<int16_t> samples(7);
    // Copied rather than cast, as the string's bytes are not `int16_t` objects. The comparison
    // relies on a little-endian host.
    std::memcpy(samples.data(), wav.data() + 44, 14);
    // 0.5 × 32767 = 16383.5 rounds to the even 16384; 1.5 holds at the top of the range.
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 16384, -16384, 32767, -32767, 32767, 8192}));
}

}  // namespace

namespace {

TEST(AudioRecorderSettings, TheUploadAddressComesFromThePlatformConfiguration) {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir app;
    // The fallback has to cover a missing key, a value that is not a string, and a file that does
    // not parse.
    struct Case {
        std::string config, url;
    } cases[] = {{R"({"voiceUploadUrl": "https://voice.example/upload.php"})", "https://voice.example/upload.php"},
                 {R"({"pkgId": "1"})", AudioRecorder::kFallbackUploadUrl},
                 {R"({"voiceUploadUrl": 7})", AudioRecorder::kFallbackUploadUrl},
                 {"not json", AudioRecorder::kFallbackUploadUrl}};
    for (auto& c : cases) {
        // The file is rewritten before each engine is built, because that is when the address is
        // taken from it.
        test::WriteFile(app / "resources/plantformConfig.json", c.config);
        orvel::EngineOptions options;
        options.appPackagePath = app.path();
        orvel::Engine engine(options);
        EXPECT_EQ(AudioRecorder::Statics().uploadUrl, c.url) << c.config;
        // A uid set by scripts must not outlive its engine: the "1001" of an earlier test in the
        // same process would fail here.
        EXPECT_EQ(AudioRecorder::Statics().uid, "uid");
    }
}

}  // namespace
