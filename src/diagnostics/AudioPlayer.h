// AudioPlayer: one named sound channel with a remembered volume, for Lua.
//
// A channel is a persistent scene object "AudioManager/{0}" (the name) with a 2D audio source.
// Its volume is remembered in the preferences under "AudioSourceVolume/{0}" (0.5 until set), so
// two channels of one name share it, and a later run starts where the last one left off (once
// something saves the store). Setting Volume calls the static onVolumeChange, whichever channel
// it was. The channel's object lives until Destroy or the end of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace tilehaven {
class AudioClip;
class AudioSource;
class SceneObject;
}  // namespace tilehaven

class AudioPlayer {
 public:
  static constexpr float kDefaultVolume = 0.5f;

  AudioPlayer(std::string name, bool loop);

  std::string name;
  tilehaven::Handle<tilehaven::AudioSource> audioSource;
  tilehaven::Handle<tilehaven::SceneObject> audioObj;
  static std::function<void(float)> onVolumeChange;

  // The source's volume; 0 once the channel is destroyed.
  float Volume() const;
  void SetVolume(float value);

  // Misuse once the channel's source is gone (std::logic_error, a Lua error for Lua).
  void Play(std::shared_ptr<tilehaven::AudioClip> clip);
  void PlayOneShot(std::shared_ptr<tilehaven::AudioClip> clip);
  // Destroys the channel's object if it still exists.
  void Destroy();

  static std::string VolumeKey(const std::string& name);

 private:
  tilehaven::AudioSource& Source() const;
};
