// The named sound channels.
#include "diagnostics/AudioPlayer.h"

#include <stdexcept>

#include "platform/audio/audio_source.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/preferences.h"
#include "platform/util/composite_format.h"

// Builds a sound channel as a persistent scene object with its audio source and keeps its volume
// in step with the preferences. The constructor restores the stored volume, SetVolume writes it
// back and notifies, and playback goes through Source, which throws once the source is gone.
// Handles are resolved on each use because the object can be destroyed from outside.
std::function<void(float)> AudioPlayer::onVolumeChange;

namespace {
const bool registered = (tilehaven::RegisterProcessReset([] { AudioPlayer::onVolumeChange = nullptr; }), true);
}  // namespace

std::string AudioPlayer::VolumeKey(const std::string& name) { return tilehaven::Format("AudioSourceVolume/{0}", name); }

AudioPlayer::AudioPlayer(std::string channelName, bool loop) : name(std::move(channelName)) {
  // Uses the member name; the parameter has already been moved from.
  tilehaven::SceneObject& object = tilehaven::SceneObject::Create(tilehaven::Format("AudioManager/{0}", name));
  object.KeepAcrossSceneChanges();
  audioObj = object.handle();
  tilehaven::AudioSource& source = object.AddComponent<tilehaven::AudioSource>();
  source.SetVolume(tilehaven::Preferences::GetFloat(VolumeKey(name), kDefaultVolume));
  source.SetSpatialBlend(0);
  source.SetLoop(loop);
  audioSource = source.handle<tilehaven::AudioSource>();
}

float AudioPlayer::Volume() const {
  tilehaven::AudioSource* source = audioSource.get();
  return source != nullptr ? source->volume() : 0.0f;
}

void AudioPlayer::SetVolume(float value) {
  if (tilehaven::AudioSource* source = audioSource.get()) source->SetVolume(value);
  // Stored even when the source is gone, so a destroyed channel can still set the volume with
  // which the next channel of that name starts, while its own Volume stays 0.
  tilehaven::Preferences::SetFloat(VolumeKey(name), value);
  if (onVolumeChange) onVolumeChange(value);
}

tilehaven::AudioSource& AudioPlayer::Source() const {
  tilehaven::AudioSource* source = audioSource.get();
  if (source == nullptr) throw std::logic_error("AudioPlayer " + name + ": the channel's audio source was destroyed");
  return *source;
}

void AudioPlayer::Play(std::shared_ptr<tilehaven::AudioClip> clip) {
  tilehaven::AudioSource& source = Source();
  source.clip = std::move(clip);
  source.Play();
}

void AudioPlayer::PlayOneShot(std::shared_ptr<tilehaven::AudioClip> clip) { Source().PlayOneShot(std::move(clip)); }

void AudioPlayer::Destroy() {
  if (tilehaven::SceneObject* object = audioObj.get(); object != nullptr && !object->destroyed()) tilehaven::Destroy(*object);
}
