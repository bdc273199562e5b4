// AudioSource: the engine host's sound player component.
//
// Play makes the source's clip play from its start (restarting it if it played); PlayOneShot
// plays another clip once over it, leaving `clip` unchanged; Stop ends the clip (one-shots play
// on). Volume (0 to 1, also scaling the one-shots), loop and spatialBlend take effect at once.
// Only 2D sound is rendered: a spatial blend above 0 is kept but plays as 2D. Time advances with
// the frame clock in the source's Update; a clip that does not loop stops at its end. A clip
// that cannot be decoded does not play (the failure is a console error, once per clip).
// Disabling or destroying the source stops everything it plays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace tilehaven {

class AudioClip;
class AudioVoice;
struct DecodedClip;

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;
  std::string typeName() const override { return "AudioSource"; }

  std::shared_ptr<AudioClip> clip;

  float volume() const { return volume_; }
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  float spatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float blend);

  bool isPlaying() const { return playing_ != nullptr; }
  // Seconds into the playing clip; 0 when stopped.
  double time() const { return time_; }

  void Play();
  void PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale = 1);
  void Stop();
  // One-shots still playing.
  std::size_t oneShotCount() const { return shots_.size(); }

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  struct Shot {
    std::shared_ptr<const DecodedClip> clip;
    std::unique_ptr<AudioVoice> voice;
    double time = 0;
    float scale = 1;
  };
  void StopAll();

  float volume_ = 1;
  bool loop_ = false;
  float spatialBlend_ = 0;
  std::shared_ptr<const DecodedClip> playing_;
  std::unique_ptr<AudioVoice> voice_;
  double time_ = 0;
  std::vector<Shot> shots_;
};

}  // namespace tilehaven
