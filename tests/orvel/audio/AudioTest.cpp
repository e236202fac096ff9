// Audio sources, the headless mixer and the microphone stand-in, on a fixed-step clock.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cmath>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/audio/AudioMixer.h"
#include "orvel/audio/AudioSetup.h"
#include "orvel/audio/AudioSource.h"
#include "orvel/audio/Microphone.h"
#include "tests/support/NginxServer.h"

using namespace orvel;

namespace {

// Besides building the options, this turns console logging off. It runs as the argument of the
// `Engine` constructor, so the log is quiet before the engine starts. One step lasts 1/30 s.
EngineOptions Clock30() {
    Log::SetConsoleEnabled(false);
    EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    return o;
}

// A mono clip at the mixer's rate: a ramp, so every sample is distinct.
std::shared_ptr<AudioClip> Ramp(int frames, int rate = AudioMixer::kOutputRate) {
    auto clip = AudioClip::Create("ramp", frames, 1, rate);
    // The values run from -0.5 to 0.499 and start over after 1000 frames: frame 400 holds -0.1 and
    // frame 2999 holds 0.499.
    for (int i = 0; i < frames; ++i) clip->data()[size_t(i)] = float(i % 1000) / 1000.f - 0.5f;
    return clip;
}

AudioSource* NewSource() { return GameObject::Create("Speaker")->AddComponent<AudioSource>(); }

}  // namespace

TEST(AudioMixer, AClipAtHalfVolumeMixesToTheClipScaledOnBothSides) {
    Engine engine(Clock30());
    auto clip = Ramp(3000);
    AudioSource* s = NewSource();
    s->clip = clip;
    s->SetVolume(0.5f);
    s->Play();
    // The buffer is interleaved stereo, so 2000 frames take 4000 floats, and frame `i` has its
    // left sample at `2 * i` and its right one just after it.
    std::vector<float> out(2000 * 2);
    AudioMixer::Current().Mix(out);
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], clip->data()[i] * 0.5f) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], clip->data()[i] * 0.5f) << i;
    }
    // The rest of the clip, then silence: a clip that does not loop ends and its source stops.
    AudioMixer::Current().Mix(out);
    // The second mix starts at clip frame 2000, so the last frame, 2999, lands at output frame 999
    // and silence begins at 1000.
    EXPECT_FLOAT_EQ(out[2 * 999], clip->data()[2999] * 0.5f);
    EXPECT_EQ(out[2 * 1000], 0.f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(AudioMixer::Current().playingSources(), 0u);
}

TEST(AudioMixer, SourcesAddUpLoopAndOneShotsPlayOverTheClip) {
    Engine engine(Clock30());
    auto clip = Ramp(100);
    AudioSource* looping = NewSource();
    looping->clip = clip;
    looping->loop = true;
    looping->Play();
    // The one-shot is added on top of the looping clip, giving 1 + 0.25 = 1.25 times the sample
    // while both play. It lasts 100 frames and does not loop with the source.
    looping->PlayOneShot(clip, 0.25f);
    std::vector<float> out(250 * 2);
    AudioMixer::Current().Mix(out);
    EXPECT_FLOAT_EQ(out[2 * 10], clip->data()[10] * 1.25f);   // the clip and the one-shot
    EXPECT_FLOAT_EQ(out[2 * 110], clip->data()[10]);           // the one-shot ended, the loop wrapped
    // Output frame 249 is in the third pass of the 100-frame loop, at clip frame 49.
    EXPECT_FLOAT_EQ(out[2 * 249], clip->data()[49]);
    EXPECT_TRUE(looping->isPlaying());
    looping->Stop();
    AudioMixer::Current().Mix(out);
    // The buffer still held the earlier mix, so a zero shows that mixing overwrites it and does
    // not add to it.
    EXPECT_EQ(out[0], 0.f);
}

TEST(AudioMixer, OtherRatesAndPitchesAreResampled) {
    Engine engine(Clock30());
    auto clip = AudioClip::Create("half", 100, 1, AudioMixer::kOutputRate / 2);
    for (int i = 0; i < 100; ++i) clip->data()[size_t(i)] = float(i) / 100.f;
    AudioSource* s = NewSource();
    s->clip = clip;
    s->Play();
    // At half the mixer's rate each output frame moves half a clip frame, so 199 of them end at
    // position 99.5, just short of the end.
    std::vector<float> out(199 * 2);
    AudioMixer::Current().Mix(out);
    EXPECT_FLOAT_EQ(out[2 * 10], 0.05f);   // frame 5 of the clip
    EXPECT_FLOAT_EQ(out[2 * 11], 0.055f);  // halfway between frames 5 and 6
    EXPECT_TRUE(s->isPlaying());
    // The step is now 0.5 * 2 = 1 clip frame. Reading at 99.5 gives the last frame, 0.99, and the
    // next position, 100.5, is past the end.
    s->pitch = 2;  // now a clip frame per output frame: the last frame, then the end
    std::vector<float> more(4 * 2);
    AudioMixer::Current().Mix(more);
    EXPECT_NEAR(more[0], 0.99f, 1e-5);
    EXPECT_EQ(more[2], 0.f);
    EXPECT_FALSE(s->isPlaying());
}

TEST(AudioMixer, FramesAdvanceSourcesByTheClockAndTheOutputGetsEverySample) {
    Engine engine(Clock30());
    size_t frames = 0;
    // The sink receives interleaved samples, two for each frame, hence the division.
    AudioMixer::Current().SetSink([&](std::span<const float> s) { frames += s.size() / 2; });
    AudioSource* s = NewSource();
    s->clip = Ramp(AudioMixer::kOutputRate / 2);  // half a second
    s->Play();
    // 14 steps make about 0.467 s, short of the half second; 16 make about 0.533 s, which is past
    // it.
    engine.RunFrames(14);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 14 / 30.0, 1e-3);
    engine.RunFrames(2);
    EXPECT_FALSE(s->isPlaying());
    // The count covers all 16 steps, so the sink goes on getting samples, as silence, after the
    // source has ended. The tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(double(frames), 16 * AudioMixer::kOutputRate / 30.0, 2);
}

TEST(AudioMixer, PlayClipAtPointPlaysOnATemporaryObjectThatGoesAway) {
    Engine engine(Clock30());
    // A tenth of a second is three steps, so the ten frames run below are well past the end of the
    // clip.
    AudioSource::PlayClipAtPoint(Ramp(AudioMixer::kOutputRate / 10), {1, 2, 3}, 0.7f);
    GameObject* temp = GameObject::Find("One shot audio");
    ASSERT_TRUE(temp);
    EXPECT_FLOAT_EQ(temp->GetComponent<AudioSource>()->volume(), 0.7f);
    EXPECT_TRUE(temp->GetComponent<AudioSource>()->isPlaying());
    engine.RunFrames(10);
    EXPECT_FALSE(GameObject::Find("One shot audio"));
    AudioSource::PlayClipAtPoint(nullptr, {0, 0, 0}, 1);  // no clip, no object
    EXPECT_FALSE(GameObject::Find("One shot audio"));
}

TEST(AudioMixer, TheRunCanBeWrittenToAWavFileAPersonCanPlay) {
    test::TempDir dir;
    std::string path = dir / "run.wav";
    {
        // The engine lives in an inner scope, so it is destroyed before the file is read back.
        Engine engine(Clock30());
        std::string error;
        ASSERT_TRUE(ConfigureAudio(engine, path, "", error)) << error;
        AudioSource* s = NewSource();
        s->clip = Ramp(AudioMixer::kOutputRate);
        s->SetVolume(0.5f);
        s->Play();
        engine.RunFrames(30);
    }
    std::string error;
    auto wav = AudioClip::DecodeWav("run", test::ReadFile(path), error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels(), 2);
    EXPECT_EQ(wav->frequency(), AudioMixer::kOutputRate);
    EXPECT_NEAR(wav->samples(), AudioMixer::kOutputRate, 2);
    // This is the left sample of frame 400: the ramp's -0.1 at half volume gives -0.05. The
    // tolerance is one step of a 16-bit sample.
    EXPECT_NEAR(wav->data()[2 * 400], (0.4f - 0.5f) * 0.5f, 1.0 / 32767);

    Engine engine(Clock30());
    // A path that cannot be opened is refused at setup, with the path in the message, and not
    // later during the run.
    EXPECT_FALSE(ConfigureAudio(engine, dir / "no/such/folder/run.wav", "", error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos);
}

TEST(Microphone, RecordsTheChosenInputAsTheClockAdvances) {
    Engine engine(Clock30());
    std::string error;
    ASSERT_EQ(Microphone::devices().size(), 1u);  // the default: a 440 Hz tone
    // Ten seconds at 8000 samples a second give the buffer its 80000 samples.
    auto buffer = Microphone::Start("", false, 10, 8000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->samples(), 80000);
    EXPECT_TRUE(Microphone::IsRecording(""));
    engine.RunFrames(90);  // 3 seconds
    // 90 steps of 1/30 s are 3 s, and 3 * 8000 = 24000.
    EXPECT_EQ(Microphone::GetPosition(""), 24000);
    // Sample 5 is compared with the sine computed directly, at an amplitude of 0.5.
    EXPECT_NEAR(buffer->data()[5], 0.5 * std::sin(2 * M_PI * 440 * 5 / 8000.0), 1e-5);
    engine.RunFrames(300);  // past the buffer's 10 seconds: it stays full, still recording
    EXPECT_EQ(Microphone::GetPosition(""), 80000);
    EXPECT_TRUE(Microphone::IsRecording(""));
    Microphone::End("");
    EXPECT_FALSE(Microphone::IsRecording(""));
    EXPECT_EQ(Microphone::GetPosition(""), 0);
    EXPECT_FALSE(Microphone::Start("Some Other Mic", false, 10, 8000));

    // A looping buffer wraps its write position.
    buffer = Microphone::Start("", true, 1, 8000);
    // 45 steps are 1.5 s or 12000 samples; the buffer holds 8000, so the position wraps to 4000.
    engine.RunFrames(45);
    EXPECT_EQ(Microphone::GetPosition(""), 4000);
}

TEST(Microphone, InputsAreAToneAWavFileOrNone) {
    test::TempDir dir;
    // At 16000 samples a second this is one second of sound, changing sign in the middle.
    std::vector<float> steps(16000);
    for (size_t i = 0; i < steps.size(); ++i) steps[i] = i < 8000 ? 0.25f : -0.25f;
    test::WriteFile(dir / "voice.wav", AudioClip::EncodeWav(1, 16000, steps));
    test::WriteFile(dir / "junk.wav", "RIFF but not really");

    Engine engine(Clock30());
    struct Case {
        std::string text;
        bool ok;
        // Whether a device is there after the setup. It is true for the refused inputs too,
        // because the tone set just before them stays in place.
        bool hasDevice;
    } cases[] = {{"none", true, false}, {"tone:1000", true, true}, {"tone:0", false, true},
                 {"tone:abc", false, true}, {dir / "voice.wav", true, true}, {dir / "junk.wav", false, true},
                 {dir / "missing.wav", false, true}};
    for (auto& c : cases) {
        std::string error;
        // Going back to the tone first makes the cases independent of each other; otherwise "none"
        // would leave no device for those after it.
        EXPECT_EQ(ConfigureAudio(engine, "", "tone", error), true);
        EXPECT_EQ(ConfigureAudio(engine, "", c.text, error), c.ok) << c.text;
        EXPECT_EQ(c.ok, error.empty()) << c.text << ": " << error;
        EXPECT_EQ(!Microphone::devices().empty(), c.hasDevice) << c.text;
    }
    // The file plays into the buffer at the buffer's rate: half a second of 0.25, then -0.25.
    std::string error;
    ASSERT_TRUE(ConfigureAudio(engine, "", dir / "voice.wav", error));
    auto buffer = Microphone::Start("", false, 2, 8000);
    engine.RunFrames(30);
    EXPECT_FLOAT_EQ(buffer->data()[100], 0.25f);
    // Sample 4100 at rate 8000 is at 0.5125 s, which is sample 8200 of the file, in its negative
    // half.
    EXPECT_FLOAT_EQ(buffer->data()[4100], -0.25f);
    // Switching to no input while recording also ends the recording.
    ASSERT_TRUE(ConfigureAudio(engine, "", "none", error));
    EXPECT_FALSE(Microphone::IsRecording(""));
    EXPECT_FALSE(Microphone::Start("", false, 2, 8000));
}

TEST(AudioClip, DataWrapsAroundTheEndAndADestroyedClipIsEmpty) {
    Engine engine(Clock30());
    auto clip = AudioClip::Create("c", 4, 2, 8000);
    ASSERT_TRUE(clip);
    // The offset counts frames, not floats: 1, 2 go to frame 3, then 3, 4 wrap to frame 0 and 5, 6
    // to frame 1. Frame 2 is not written and stays zero.
    EXPECT_TRUE(clip->SetData(std::vector<float>{1, 2, 3, 4, 5, 6}, 3));  // frames 3, 0, 1
    std::vector<float> out(8);
    EXPECT_TRUE(clip->GetData(out, 0));
    EXPECT_EQ(out, (std::vector<float>{3, 4, 5, 6, 0, 0, 1, 2}));
    EXPECT_FALSE(clip->GetData(out, -1));
    EXPECT_FALSE(AudioClip::Create("bad", -1, 1, 8000));
    EXPECT_FALSE(AudioClip::Create("bad", 10, 0, 8000));
    // The shared pointer still holds the object, but its samples are gone: it reports a length of
    // 0 and refuses to give data.
    clip->Destroy();
    EXPECT_TRUE(clip->destroyed());
    EXPECT_EQ(clip->samples(), 0);
    EXPECT_FALSE(clip->GetData(out, 0));
}

TEST(AudioMixer, AFullDiskEndsTheRecordingOnceWithAHeaderThatTellsWhatIsThere) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("wav_full_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A small memory disk makes the write fail for real. Mounting one needs privileges, so without
    // them the test is skipped and does not fail.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    // Declared outside the engine's scope, so the warnings can be checked after the engine and its
    // recording are gone.
    std::vector<std::string> warnings;
    {
        Engine engine(Clock30());
        uint64_t listener = Log::AddListener([&](LogLevel level, std::string_view m) {
            if (level == LogLevel::Warning) warnings.emplace_back(m);
        });
        std::string error;
        ASSERT_TRUE(ConfigureAudio(engine, (dir / "run.wav").string(), "", error)) << error;
        auto* speaker = NewSource();
        speaker->clip = Ramp(AudioMixer::kOutputRate * 3);
        speaker->Play();
        // The steps go on long after the disk is full, so a warning for each failed write would
        // show up as more than one.
        for (int i = 0; i < 90; ++i) engine.Step();  // 3 s: about 530 KB for a 64 KB disk
        Log::RemoveListener(listener);
    }
    // The file exists only on the mounted disk, so it is read into memory before the unmount.
    std::ifstream in(dir / "run.wav", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string wav = bytes.str();
    ::umount2(dir.c_str(), MNT_DETACH);
    fs::remove_all(dir);
    auto u32 = [&](size_t at) {
        uint32_t v;
        // `memcpy` reads the four bytes without needing alignment. It uses the machine's byte
        // order, which has to be little-endian to match the WAV fields.
        std::memcpy(&v, wav.data() + at, 4);
        return v;
    };
    ASSERT_GT(wav.size(), 44u);
    // The size at offset 4 leaves out the first 8 bytes, the "RIFF" tag and the size field itself.
    EXPECT_EQ(u32(4), wav.size() - 8);  // the RIFF size
    size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(u32(data + 4), wav.size() - data - 8);  // the data size: what is there
    // A frame is two channels of 16 bits, 4 bytes, so a write cut short must not leave part of a
    // frame behind.
    EXPECT_EQ((wav.size() - data - 8) % 4, 0u);          // whole frames
    std::string decodeError;
    EXPECT_TRUE(AudioClip::DecodeWav("run.wav", wav, decodeError)) << decodeError;
    // Exactly one warning is expected, and the fatal check also guards the indexing on the next
    // line.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("the recording ends after"), std::string::npos) << warnings[0];
}
