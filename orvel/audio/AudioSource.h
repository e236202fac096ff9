#pragma once
// A scene object's player of audio clips. The engine's mixer (AudioMixer) renders every playing
// source each frame; a source plays its `clip` (looping or once) and any number of one-shots
// over it, all at the source's volume.
//
//   auto* music = go->AddComponent<orvel::AudioSource>();
//   music->clip = theme;
//   music->loop = true;
//   music->Play();
#include <memory>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/assets/AudioClip.h"

namespace orvel {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    float pitch = 1;  // playback speed; 0 or less holds the clip still
    // Kept for content that sets it; the headless mixer plays every source flat (no listener).
    float spatialBlend = 0;
    bool playOnAwake = false;

    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to 0..1

    bool isPlaying() const;
    // Seconds into the clip.
    float time() const;
    // Plays `clip` from its start (restarting it when it plays); no clip plays nothing.
    void Play();
    // Stops the clip and every one-shot.
    void Stop();
    // Plays `oneShot` once over whatever plays, at volume × volumeScale.
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1);
    // Plays `clip` once on a temporary object at `position`, which is destroyed when it ends.
    static void PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position, float volume = 1);

    static void RegisterType();

    void OnStart() override;
    void OnDisable() override { Stop(); }

    // One clip being played (the mixer's view).
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0;  // in frames of the clip
        float volumeScale = 1;
        bool loop = false;
    };

private:
    friend class AudioMixer;
    void Listen();  // joins the mixer's list of sources to render
    float volume_ = 1;
    bool hasMain_ = false;  // voices_[0] is the clip (not a one-shot)
    bool listed_ = false;   // in the mixer's list
    std::vector<Voice> voices_;
};

}  // namespace orvel
