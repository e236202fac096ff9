#pragma once
// Plays the game's sound through six fixed channels (the first six audio sources on the
// managers' object): background music, one-shot effects, voice chat clips, looping effects and
// two story channels; honours the player's two switches and caches clips by path.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "orvel/assets/AudioClip.h"
#include "orvel/audio/AudioSource.h"
#include "shell/core/Manager.h"

class SoundManager : public Manager {
public:
    using ClipPtr = std::shared_ptr<orvel::AudioClip>;
    static constexpr int kChannels = 6;

    // The clip cache: path -> clip (an empty entry holds nothing).
    std::unordered_map<std::string, ClipPtr> sounds;

    // The channels by index, and under their names; null before the manager first became active.
    orvel::AudioSource* audios(int index) const;
    orvel::AudioSource* bgmAudio() const { return audios(0); }
    orvel::AudioSource* sndEffect() const { return audios(1); }
    orvel::AudioSource* chatAudio() const { return audios(2); }
    orvel::AudioSource* loopEffectAudio() const { return audios(3); }
    orvel::AudioSource* storyEffect() const { return audios(4); }
    orvel::AudioSource* storyLoopEffect() const { return audios(5); }

    ClipPtr LoadAudioClip(const std::string& path, bool cache);
    static bool CanPlayBackSound();
    static bool CanPlaySoundEffect();

    void PlayBacksound(const std::string& name, bool canPlay) { PlayLoop(0, name, canPlay); }
    void SetBacksoundVolume(float volume) { SetAudioVolume(0, volume); }
    void Play(const ClipPtr& clip, float x, float y, float z, float volume);
    void Play(const ClipPtr& clip, float volume) { PlayOnce(1, clip, volume); }
    void PlayLoopSoundEffect(const std::string& name, bool canPlay) { PlayLoop(3, name, canPlay); }
    void SetLoopSoundEffectVolume(float volume) { SetAudioVolume(3, volume); }
    void PlayChatAudio(const ClipPtr& clip, float volume);
    void PlayAudio(int audioSourceIndex, const ClipPtr& clip, float volume) { PlayOnce(audioSourceIndex, clip, volume); }
    void PlayLoopAudio(int audioSourceIndex, const std::string& name, bool canPlay) { PlayLoop(audioSourceIndex, name, canPlay); }
    void SetAudioVolume(int audioSourceIndex, float volume);

    void OnStart() override { BindChannels(); }

private:
    // Takes the object's first six audio sources, adding any that are missing.
    void BindChannels();
    void PlayOnce(int index, const ClipPtr& clip, float volume);
    void PlayLoop(int index, const std::string& name, bool canPlay);
    std::array<orvel::Ref<orvel::AudioSource>, kChannels> audios_;
    bool bound_ = false;
};
