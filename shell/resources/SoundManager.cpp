/*
 * Plays sound through channels that OnStart binds once to the audio sources of the manager's
 * object. Callers address a channel by index, and a request for one that is out of range or not
 * bound yet does nothing. One-shot sounds obey the player's effect switch; looping tracks and
 * voice clips do not read the switches here. Volumes are clamped to 0 to 1 before they reach a
 * source.
 */
#include "shell/resources/SoundManager.h"

#include <algorithm>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/config/AppConst.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/ResourceManager.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// A switch is on when its setting is absent or 1.
bool SwitchOn(const char* name) { return orvel::Prefs::GetInt(std::string(AppConst::AppPrefix) + name, 1) == 1; }

}  // namespace

orvel::AudioSource* SoundManager::audios(int index) const {
    // An index outside 0 to 5 gives null, which the callers test for.
    return index >= 0 && index < kChannels ? audios_[size_t(index)].Get() : nullptr;
}

void SoundManager::BindChannels() {
    if (bound_) return;
    bound_ = true;
    auto sources = gameObject().GetComponents<orvel::AudioSource>();
    if (sources.size() < size_t(kChannels))
        orvel::Log::Info("SoundManager: " + gameObject().name() + " carries " + std::to_string(sources.size()) +
                         " audio sources; added the missing of the six channels (add them to the scene to set them up)");
    while (sources.size() < size_t(kChannels)) sources.push_back(gameObject().AddComponent<orvel::AudioSource>());
    // Channel numbers follow the order in which the sources were found, so reordering them on the
    // object changes which one plays the music.
    for (int i = 0; i < kChannels; ++i) audios_[size_t(i)] = sources[size_t(i)];
}

SoundManager::ClipPtr SoundManager::LoadAudioClip(const std::string& path, bool cache) {
    // An empty entry counts as a miss and is loaded again.
    if (auto it = sounds.find(path); it != sounds.end() && it->second) return it->second;
    ClipPtr clip = ResourceManager::LoadAudioClip(path);
    // Failed loads are not stored, so the next request tries again.
    if (cache && clip) sounds[path] = clip;
    return clip;
}

bool SoundManager::CanPlayBackSound() { return SwitchOn("BackSound"); }
bool SoundManager::CanPlaySoundEffect() { return SwitchOn("SoundEffect"); }

void SoundManager::Play(const ClipPtr& clip, float x, float y, float z, float volume) {
    if (CanPlaySoundEffect()) orvel::AudioSource::PlayClipAtPoint(clip, {x, y, z}, Clamp01(volume));
}

void SoundManager::PlayOnce(int index, const ClipPtr& clip, float volume) {
    orvel::AudioSource* channel = audios(index);
    if (!channel || !CanPlaySoundEffect()) return;
    channel->PlayOneShot(clip, Clamp01(volume));
}

// With `canPlay` false the channel stops and lets go of its clip, whichever track it holds. With
// true, a clip whose name occurs in `name` plays on without a restart ("bgm/town" matches a clip
// named "town"), and another track replaces it.
void SoundManager::PlayLoop(int index, const std::string& name, bool canPlay) {
    orvel::AudioSource* channel = audios(index);
    if (!channel) return;
    if (channel->clip && name.find(channel->clip->name()) != std::string::npos) {
        if (canPlay) return;  // the same track keeps playing
    } else if (canPlay) {
        channel->loop = true;
        // Loaded without caching, so the channel's own reference is what holds the track.
        channel->clip = LoadAudioClip(name, false);
        channel->Play();
        channel->pitch = 1;
        return;
    }
    channel->Stop();
    if (channel->clip) sounds[channel->clip->name()] = nullptr;
    channel->clip.reset();
}

void SoundManager::PlayChatAudio(const ClipPtr& clip, float) {
    orvel::AudioSource* channel = chatAudio();
    if (!channel) return;
    // Kept until the channel has stopped, so that the old clip is not destroyed while it plays.
    // Handing over the same clip again replays it and does not destroy it.
    ClipPtr previous = channel->clip;
    if (channel->isPlaying()) channel->Stop();
    // Voice clips are made at run time and owned by this channel once handed over.
    if (previous && previous != clip) previous->Destroy();
    channel->clip = clip;
    channel->loop = false;
    channel->Play();
    channel->pitch = 1;
}

void SoundManager::SetAudioVolume(int audioSourceIndex, float volume) {
    if (orvel::AudioSource* channel = audios(audioSourceIndex)) channel->SetVolume(Clamp01(volume));
}

// Base's typed accessor, defined where the manager's type is complete.
SoundManager* Base::SoundMgr() { return Cached(m_SoundMgr, ManagerName::Sound); }
