/*
 * Keeps a source's voices, which the mixer reads and advances. The main clip, when there is one,
 * sits at index 0 with hasMain_ set, and one-shots follow it. Starting a voice lists the source
 * with the mixer, which drops it once no voices remain.
 */
#include "orvel/audio/AudioSource.h"

#include <algorithm>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/audio/AudioMixer.h"

namespace orvel {

void AudioSource::SetVolume(float volume) { volume_ = std::clamp(volume, 0.f, 1.f); }

bool AudioSource::isPlaying() const { return !voices_.empty(); }

float AudioSource::time() const {
    // hasMain_ implies a first voice, so front() is valid after it.
    if (!hasMain_ || !voices_.front().clip || voices_.front().clip->frequency() <= 0) return 0;
    return float(voices_.front().position / voices_.front().clip->frequency());
}

void AudioSource::Play() {
    if (hasMain_) voices_.erase(voices_.begin());
    hasMain_ = false;
    if (!clip || clip->samples() == 0) return;
    // The voice copies `loop`, so a later change counts from the next Play, while pitch and volume
    // are read at every mix.
    voices_.insert(voices_.begin(), Voice{clip, 0, 1, loop});
    hasMain_ = true;
    Listen();
}

void AudioSource::Stop() {
    // listed_ stays set, since the mixer still holds the source until its next pass.
    voices_.clear();
    hasMain_ = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    if (!oneShot || oneShot->samples() == 0) return;
    voices_.push_back(Voice{std::move(oneShot), 0, std::max(volumeScale, 0.f), false});
    Listen();
}

void AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position, float volume) {
    if (!clip || clip->samples() == 0) return;
    GameObject* go = GameObject::Create("One shot audio");
    go->transform().SetPosition(position);
    auto* source = go->AddComponent<AudioSource>();
    source->clip = clip;
    source->SetVolume(volume);
    source->Play();
    // The extra 0.1 lets the last samples be mixed before the object goes.
    Destroy(go, double(clip->length()) + 0.1);
}

void AudioSource::OnStart() {
    if (playOnAwake) Play();
}

void AudioSource::Listen() {
    if (listed_) return;
    listed_ = true;
    AudioMixer::Current().Add(*this);
}

void AudioSource::RegisterType() {
    ComponentTypes::Register<AudioSource>("AudioSource")
        .Field("loop", &AudioSource::loop)
        .Field("pitch", &AudioSource::pitch)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field(FieldInfo{"volume", FieldKind::Float,
                         [](const Component& c) { return FieldValue(double(static_cast<const AudioSource&>(c).volume())); },
                         [](Component& c, const FieldValue& v) { static_cast<AudioSource&>(c).SetVolume(float(std::get<double>(v))); }});
}

}  // namespace orvel
