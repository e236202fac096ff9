// SoundManager's six channels, its switches and its clip cache, with clips from the built-in
// resources of a scratch app package.
#include "ResourceTestSupport.h"
#include "orvel/Prefs.h"
#include "orvel/audio/AudioMixer.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/SoundManager.h"
#include "shell/script/LuaManager.h"

using restest::ResourceTest;

namespace {

// Gives each test five clips in the scratch package and a SoundManager whose host object already
// carries its channel sources. SetUp keeps an order: the sources are added before the manager, and
// one engine step runs before a test body touches a channel.
class SoundManagerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Each clip is mono at 8000 Hz with 8000 samples of 0.1, so it lasts exactly one second.
        // The volume test relies on the level 0.1, and the script test reads back the length and
        // the sample count.
        for (const char* name : {"bgm_a", "bgm_b", "hit", "voice1", "voice2"})
            restest::WriteText(app / "resources/Sound" / (std::string(name) + ".wav"),
                               orvel::AudioClip::EncodeWav(1, 8000, std::vector<float>(8000, 0.1f)));
        host = orvel::GameObject::Create("GameManager");
        for (int i = 0; i < SoundManager::kChannels; ++i) host->AddComponent<orvel::AudioSource>();
        sound = AppFacade::Instance().AddManager<SoundManager>(ManagerName::Sound);
        engine->Step();  // the channels are bound before the first frame
    }
    // Passing false keeps the clip out of the cache, so a test that only needs something to play
    // leaves sound->sounds as it was.
    SoundManager::ClipPtr Clip(const std::string& name) { return sound->LoadAudioClip("Sound/" + name, false); }
    orvel::GameObject* host = nullptr;
    SoundManager* sound = nullptr;
};

TEST_F(SoundManagerTest, ChannelsAreTheObjectsFirstSixSourcesInOrder) {
    auto sources = host->GetComponents<orvel::AudioSource>();
    for (int i = 0; i < SoundManager::kChannels; ++i) EXPECT_EQ(sound->audios(i), sources[size_t(i)]) << i;
    EXPECT_EQ(sound->chatAudio(), sources[2]);
    EXPECT_EQ(sound->storyLoopEffect(), sources[5]);
    // An index past the last channel or below zero gives null, so callers can tell a bad index
    // without knowing kChannels.
    EXPECT_EQ(sound->audios(6), nullptr);
    EXPECT_EQ(sound->audios(-1), nullptr);

    // An object without them gets the missing channels.
    auto* bare = orvel::GameObject::Create("Bare")->AddComponent<SoundManager>();
    engine->Step();
    EXPECT_NE(bare->audios(5), nullptr);
    EXPECT_EQ(bare->gameObject().GetComponents<orvel::AudioSource>().size(), 6u);
}

TEST_F(SoundManagerTest, LoopingChannelsKeepTheSameTrackSwitchAndStop) {
    orvel::AudioSource* bgm = sound->bgmAudio();
    sound->PlayBacksound("Sound/bgm_a", true);
    ASSERT_TRUE(bgm->isPlaying());
    EXPECT_TRUE(bgm->loop);
    // The position has to move past zero first; otherwise the check after the second call could
    // not tell a track left running from one started again.
    engine->RunFrames(3);
    float played = bgm->time();
    EXPECT_GT(played, 0.f);
    sound->PlayBacksound("Sound/bgm_a", true);  // the same track is not restarted
    EXPECT_FLOAT_EQ(bgm->time(), played);

    sound->PlayBacksound("Sound/bgm_b", true);  // another track replaces it
    EXPECT_EQ(bgm->clip->name(), "bgm_b");
    EXPECT_FLOAT_EQ(bgm->time(), 0.f);
    EXPECT_EQ(sound->sounds.count("Sound/bgm_b"), 0u);  // looping tracks are not cached

    sound->PlayBacksound("anything", false);  // stop clears the channel whatever it holds
    EXPECT_FALSE(bgm->isPlaying());
    EXPECT_FALSE(bgm->clip);
    // The stop leaves a null entry under the clip's own name, "bgm_b", and not under the path that
    // was played or the one just passed in. LoadAudioClip caches under the full path, such as
    // "Sound/hit", so the two kinds of key do not meet here.
    ASSERT_EQ(sound->sounds.count("bgm_b"), 1u);
    EXPECT_FALSE(sound->sounds["bgm_b"]);

    // Every looping channel follows the same rule, by index too; a bad index does nothing.
    sound->PlayLoopAudio(5, "Sound/bgm_a", true);
    // Index 5 and storyLoopEffect() are the same source, so starting it by number shows up through
    // the named accessor.
    EXPECT_TRUE(sound->storyLoopEffect()->isPlaying());
    sound->PlayLoopAudio(5, "Sound/bgm_a", false);
    EXPECT_FALSE(sound->storyLoopEffect()->clip);
    sound->PlayLoopAudio(6, "Sound/bgm_a", true);
    sound->PlayLoopAudio(-1, "Sound/bgm_a", true);
    // The background channel was stopped further up, so this shows that a path without a clip does
    // not start it again.
    sound->PlayBacksound("Sound/none", true);  // no such clip: nothing plays
    EXPECT_FALSE(bgm->isPlaying());
}

// Both switches live in Prefs and count as on here before the test stores a value. Play and
// PlayAudio look at the effects switch on each call, while PlayLoopSoundEffect plays whatever it
// says.
TEST_F(SoundManagerTest, TheEffectsSwitchSilencesOneShotsButNotLoopingEffects) {
    EXPECT_TRUE(SoundManager::CanPlaySoundEffect());
    EXPECT_TRUE(SoundManager::CanPlayBackSound());
    orvel::Prefs::SetInt("GameShell_SoundEffect", 0);
    orvel::Prefs::SetInt("GameShell_BackSound", 2);  // anything but 1 is off
    EXPECT_FALSE(SoundManager::CanPlaySoundEffect());
    EXPECT_FALSE(SoundManager::CanPlayBackSound());
    auto hit = Clip("hit");
    sound->Play(hit, 1);
    sound->PlayAudio(1, hit, 1);
    // The five-argument Play does not use a channel: it makes an object of its own named "One shot
    // audio". That is why the test searches for the object instead of asking a source whether it
    // is playing.
    sound->Play(hit, 1, 2, 3, 1);
    EXPECT_FALSE(sound->sndEffect()->isPlaying());
    EXPECT_FALSE(orvel::GameObject::Find("One shot audio"));
    sound->PlayLoopSoundEffect("Sound/hit", true);
    EXPECT_TRUE(sound->loopEffectAudio()->isPlaying());

    orvel::Prefs::SetInt("GameShell_SoundEffect", 1);
    // No reload is needed after the switch changes; the next call already sees the new value.
    sound->Play(hit, 1);
    EXPECT_TRUE(sound->sndEffect()->isPlaying());
    sound->Play(hit, 1, 2, 3, 0.5f);
    EXPECT_TRUE(orvel::GameObject::Find("One shot audio"));
    sound->PlayAudio(4, hit, 1);
    EXPECT_TRUE(sound->storyEffect()->isPlaying());
    sound->PlayAudio(6, hit, 1);  // ignored
}

TEST_F(SoundManagerTest, VolumesAreClampedToZeroToOne) {
    // One value above the range, one below and one inside: 1.7 is cut to 1, -0.2 is raised to 0,
    // and 0.4 passes through unchanged.
    struct Case {
        float given, applied;
    } cases[] = {{1.7f, 1}, {-0.2f, 0}, {0.4f, 0.4f}};
    for (auto c : cases) {
        sound->SetBacksoundVolume(c.given);
        sound->SetLoopSoundEffectVolume(c.given);
        sound->SetAudioVolume(4, c.given);
        EXPECT_FLOAT_EQ(sound->bgmAudio()->volume(), c.applied) << c.given;
        EXPECT_FLOAT_EQ(sound->loopEffectAudio()->volume(), c.applied) << c.given;
        EXPECT_FLOAT_EQ(sound->storyEffect()->volume(), c.applied) << c.given;
    }
    // No check follows, because it is enough that a channel index of 6 returns without harm.
    sound->SetAudioVolume(6, 0.5f);
    // One-shots play at their clamped volume: 1.7 mixes as the clip itself.
    sound->SetAudioVolume(1, 1);
    // The samples are 0.1 throughout and nothing else is playing, so a volume held to 1 mixes to
    // 0.1. An unclamped 1.7 would give 0.17, far outside the tolerance of 1e-4.
    sound->Play(Clip("hit"), 1.7f);
    std::vector<float> out(2);
    orvel::AudioMixer::Current().Mix(out);
    EXPECT_NEAR(out[0], 0.1f, 1e-4);
}

// A different clip handed to PlayChatAudio destroys the one the channel held, so a caller must not
// go on using the first. Both clips have the same name and size, which leaves only their identity
// to tell them apart.
TEST_F(SoundManagerTest, ASecondVoiceClipStopsAndDestroysTheFirst) {
    auto first = orvel::AudioClip::Create("voice", 8000, 1, 8000);
    auto second = orvel::AudioClip::Create("voice", 8000, 1, 8000);
    // 0.3 differs from both volume arguments used below, so reading it back shows that the
    // channel's own volume was kept.
    sound->SetAudioVolume(2, 0.3f);
    sound->PlayChatAudio(first, 1);
    orvel::AudioSource* chat = sound->chatAudio();
    EXPECT_TRUE(chat->isPlaying());
    EXPECT_FLOAT_EQ(chat->volume(), 0.3f);  // the volume argument changes nothing
    sound->PlayChatAudio(second, 0.9f);
    EXPECT_TRUE(first->destroyed());
    EXPECT_EQ(chat->clip, second);
    EXPECT_TRUE(chat->isPlaying());
    EXPECT_FALSE(chat->loop);
    // The clip must be compared with the one already held before anything is destroyed; without
    // that, a replay would destroy the very clip it is about to play.
    sound->PlayChatAudio(second, 1);  // the same clip again is replayed, not destroyed
    EXPECT_FALSE(second->destroyed());
    EXPECT_TRUE(chat->isPlaying());
}

TEST_F(SoundManagerTest, CachedClipsLoadOnceUntilTheLoopingStopEmptiesThem) {
    auto a = sound->LoadAudioClip("Sound/hit", true);
    ASSERT_TRUE(a);
    // Unloading between the two loads is what makes the cache visible: a cached clip comes back as
    // the same object, while an uncached one, like voice1 below, is loaded as a new one.
    orvel::Resources::UnloadUnusedAssets();
    EXPECT_EQ(sound->LoadAudioClip("Sound/hit", true), a);  // from the cache, not loaded again
    auto b = sound->LoadAudioClip("Sound/voice1", false);
    orvel::Resources::UnloadUnusedAssets();
    EXPECT_NE(sound->LoadAudioClip("Sound/voice1", false), b);
    EXPECT_FALSE(sound->LoadAudioClip("Sound/none", true));
    // A failed load leaves no entry behind, so the cache holds no key for a path that gave no
    // clip.
    EXPECT_EQ(sound->sounds.count("Sound/none"), 0u);
    // A null entry has to count as a miss, not as a hit that returns null. The unload that follows
    // ensures the reload gives a new object, so c differs from a.
    sound->sounds["Sound/hit"] = nullptr;  // an emptied entry is replaced by the next load
    orvel::Resources::UnloadUnusedAssets();
    auto c = sound->LoadAudioClip("Sound/hit", true);
    EXPECT_NE(c, a);
    EXPECT_EQ(sound->sounds["Sound/hit"], c);
}

TEST_F(SoundManagerTest, ScriptsUseEveryOperationByItsName) {
    InstallShellExports();
    lua::State* lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua)->lua();
    // The two switch queries are static and are called with a dot, while the other operations take
    // the manager through a colon. The two Play calls reach different overloads by their number of
    // arguments.
    auto v = lua->DoString(R"(
        local s = LuaHelper.GetSoundManager()
        local hit = s:LoadAudioClip("Sound/hit", true)
        s:PlayBacksound("Sound/bgm_a", s.CanPlayBackSound())
        s:SetBacksoundVolume(0.5)
        s:Play(hit, 1)
        s:Play(hit, 1, 2, 3, 1)
        s:PlayLoopSoundEffect("Sound/bgm_b", true)
        s:SetLoopSoundEffectVolume(2)
        s:PlayChatAudio(hit, 1)
        s:PlayAudio(4, hit, 1)
        s:PlayLoopAudio(5, "Sound/bgm_a", true)
        s:SetAudioVolume(5, -1)
        return table.concat({tostring(s.bgmAudio.isPlaying), s.bgmAudio.volume, s.loopEffectAudio.volume,
                             s.audios[6].volume, s.sounds["Sound/hit"].name, tostring(s.audios[1] == s.bgmAudio), tostring(s.CanPlaySoundEffect()),
                             hit.length, hit.samples, hit.channels, hit.frequency}, " ")
    )");
    ASSERT_EQ(v.size(), 1u);
    // The loop effect volume of 2 arrives as 1, and -1 on channel 5 arrives as 0. That channel is
    // s.audios[6] in Lua, where the list counts from 1, although PlayLoopAudio and SetAudioVolume
    // keep the C++ index. The last four numbers are the length, samples, channels and frequency of
    // hit.
    EXPECT_EQ(v[0].toString(), "true 0.5 1 0 hit true true 1 8000 1 8000");
}

}  // namespace
