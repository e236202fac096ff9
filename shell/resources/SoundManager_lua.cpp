// Script glue of the sound classes: SoundManager, and the engine's audio sources, clip data and
// microphone under OrvelEngine.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/audio/AudioSource.h"
#include "orvel/audio/Microphone.h"
#include "shell/core/Manager.h"
#include "shell/resources/SoundManager.h"

namespace {

using ClipPtr = std::shared_ptr<orvel::AudioClip>;
using orvel::AudioSource;

float ClipLength(orvel::AudioClip& c) { return c.length(); }
int ClipChannels(orvel::AudioClip& c) { return c.channels(); }
int ClipFrequency(orvel::AudioClip& c) { return c.frequency(); }
int ClipSamples(orvel::AudioClip& c) { return c.samples(); }
// The unnamed last parameter is accepted so that five-argument script calls fit, but its value has
// no effect.
ClipPtr CreateClip(const std::string& name, int lengthSamples, int channels, int frequency, bool) {
    return orvel::AudioClip::Create(name, lengthSamples, channels, frequency);
}
// clip:GetData(offsetSamples, count): `count` interleaved samples (at most the clip's) as an
// array; nil for an empty clip or a bad count.
std::optional<std::vector<float>> ClipGetData(orvel::AudioClip& c, int offsetSamples, int count) {
    // Checked before the buffer is allocated, so a negative or huge count cannot cause a huge
    // allocation. The limit is the number of stored values over all channels: a clip holding 2000
    // values accepts 2000 and returns nil for 2001. The offset is not part of this test; GetData
    // judges it below.
    if (count < 0 || size_t(count) > std::as_const(c).data().size()) return std::nullopt;
    std::vector<float> out(static_cast<size_t>(count));
    // GetData fills the whole buffer, whose size carries the requested count. When it reports
    // failure the buffer is dropped, so scripts see nil rather than an array of zeros.
    if (!c.GetData(out, offsetSamples)) return std::nullopt;
    return out;
}
bool ClipSetData(orvel::AudioClip& c, const std::vector<float>& data, int offsetSamples) { return c.SetData(data, offsetSamples); }
// Acts on the clip itself, not on one reference to it. The sound cache and audio sources may share
// the same object, so each holder is affected.
void ClipDestroy(orvel::AudioClip& c) { c.Destroy(); }

ClipPtr SourceClip(const AudioSource& s) { return s.clip; }
// Replaces only the shared pointer; nothing here starts playback, so a script calls Play itself.
void SetSourceClip(AudioSource& s, ClipPtr clip) { s.clip = std::move(clip); }
float SourceVolume(const AudioSource& s) { return s.volume(); }
void SetSourceVolume(AudioSource& s, float v) { s.SetVolume(v); }
bool SourcePlaying(const AudioSource& s) { return s.isPlaying(); }
float SourceTime(const AudioSource& s) { return s.time(); }
void PlayOneShot(AudioSource& s, ClipPtr clip, float volumeScale) { s.PlayOneShot(std::move(clip), volumeScale); }
// The short form plays at full scale, 1. It shares the script name "PlayOneShot" with the form
// that takes a scale.
void PlayOneShot1(AudioSource& s, ClipPtr clip) { s.PlayOneShot(std::move(clip), 1); }
void PlayAtPoint(ClipPtr clip, orvel::Vector3 position, float volume) { AudioSource::PlayClipAtPoint(std::move(clip), position, volume); }

// SoundManager::Play is overloaded, so each form gets its own wrapper: this one takes a position,
// PlayOn1 only a volume. Both appear to scripts as "Play".
void PlayAt(SoundManager& m, ClipPtr clip, float x, float y, float z, float volume) { m.Play(clip, x, y, z, volume); }
void PlayOn1(SoundManager& m, ClipPtr clip, float volume) { m.Play(clip, volume); }
// The channels as a Lua array: audios[1] is channel 0 (the music).
std::vector<AudioSource*> Audios(SoundManager& m) {
    std::vector<AudioSource*> out;
    // The array always has kChannels entries, even before the channels are bound, when they are
    // null. It is built anew on each read, so changing it in a script does not rebind a channel.
    for (int i = 0; i < SoundManager::kChannels; ++i) out.push_back(m.audios(i));
    return out;
}
std::map<std::string, ClipPtr> Sounds(SoundManager& m) {
    std::map<std::string, ClipPtr> out;
    // Builds a snapshot of the cache without its empty entries: with "a" holding a clip and "b"
    // holding none, only "a" is returned. Adding to or removing from the result leaves the
    // manager's cache as it was.
    for (auto& [path, clip] : m.sounds)
        if (clip) out.emplace(path, clip);
    return out;
}
// These accessors give scripts the channels by role instead of index. They return null until the
// manager has bound its sources, so early callers have to check.
AudioSource* Bgm(SoundManager& m) { return m.bgmAudio(); }
AudioSource* SndEffect(SoundManager& m) { return m.sndEffect(); }
AudioSource* Chat(SoundManager& m) { return m.chatAudio(); }
AudioSource* LoopEffect(SoundManager& m) { return m.loopEffectAudio(); }
AudioSource* Story(SoundManager& m) { return m.storyEffect(); }
AudioSource* StoryLoop(SoundManager& m) { return m.storyLoopEffect(); }

}  // namespace

// Asset, Component and Manager are the bases used here and must be registered first.
void LuaExport_Sound(lua_State* L) {
    lua::Class<orvel::AudioClip>(L, "OrvelEngine.AudioClip")
        .Base<orvel::Asset>()
        .Property<&ClipLength>("length")
        .Property<&ClipChannels>("channels")
        .Property<&ClipFrequency>("frequency")
        .Property<&ClipSamples>("samples")
        .Static<&CreateClip>("Create")
        .Method<&ClipGetData>("GetData")
        .Method<&ClipSetData>("SetData")
        .Method<&ClipDestroy>("Destroy")
        .Register();

    // loop, pitch and spatialBlend are bound straight to data members, whereas volume goes through
    // SetVolume, so a script's assignment gets whatever handling that setter applies. isPlaying
    // and time have no setter and are read-only.
    lua::Class<AudioSource>(L, "OrvelEngine.AudioSource")
        .Base<orvel::Component>()
        .Property<&SourceClip, &SetSourceClip>("clip")
        .Field<&AudioSource::loop>("loop")
        .Field<&AudioSource::pitch>("pitch")
        .Field<&AudioSource::spatialBlend>("spatialBlend")
        .Property<&SourceVolume, &SetSourceVolume>("volume")
        .Property<&SourcePlaying>("isPlaying")
        .Property<&SourceTime>("time")
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&PlayOneShot>("PlayOneShot")
        .Method<&PlayOneShot1>("PlayOneShot")
        .Static<&PlayAtPoint>("PlayClipAtPoint")
        .Register();

    // Only static members are exported, so scripts use the class itself and need no microphone
    // object.
    lua::Class<orvel::Microphone>(L, "OrvelEngine.Microphone")
        .StaticProperty<&orvel::Microphone::devices>("devices")
        .Static<&orvel::Microphone::Start>("Start")
        .Static<&orvel::Microphone::End>("End")
        .Static<&orvel::Microphone::IsRecording>("IsRecording")
        .Static<&orvel::Microphone::GetPosition>("GetPosition")
        .Register();

    // PlayAudio, PlayLoopAudio and SetAudioVolume take the C++ channel index, which starts at 0,
    // while the `audios` array starts at 1 in Lua. PlayAudio(4, clip, 1) therefore plays on
    // audios[5], the same source as storyEffect.
    lua::Class<SoundManager>(L, "SoundManager")
        .Base<Manager>()
        .Method<&SoundManager::LoadAudioClip>("LoadAudioClip")
        .Static<&SoundManager::CanPlayBackSound>("CanPlayBackSound")
        .Static<&SoundManager::CanPlaySoundEffect>("CanPlaySoundEffect")
        .Method<&SoundManager::PlayBacksound>("PlayBacksound")
        .Method<&SoundManager::SetBacksoundVolume>("SetBacksoundVolume")
        .Method<&PlayAt>("Play")
        .Method<&PlayOn1>("Play")
        .Method<&SoundManager::PlayLoopSoundEffect>("PlayLoopSoundEffect")
        .Method<&SoundManager::SetLoopSoundEffectVolume>("SetLoopSoundEffectVolume")
        .Method<&SoundManager::PlayChatAudio>("PlayChatAudio")
        .Method<&SoundManager::PlayAudio>("PlayAudio")
        .Method<&SoundManager::PlayLoopAudio>("PlayLoopAudio")
        .Method<&SoundManager::SetAudioVolume>("SetAudioVolume")
        .Property<&Audios>("audios")
        .Property<&Sounds>("sounds")
        .Property<&Bgm>("bgmAudio")
        .Property<&SndEffect>("sndEffect")
        .Property<&Chat>("chatAudio")
        .Property<&LoopEffect>("loopEffectAudio")
        .Property<&Story>("storyEffect")
        .Property<&StoryLoop>("storyLoopEffect")
        .Register();
}
