// The sound player component: its state on the frame clock, its voices on the output.
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_output.h"
#include "platform/audio/clip_decoder.h"
#include "platform/bundle/media_assets.h"
#include "platform/engine.h"

namespace tilehaven {
namespace {

std::shared_ptr<const DecodedClip> Decoded(const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return nullptr;
  Result<std::shared_ptr<const DecodedClip>> decoded = DecodedClips::Get(clip);
  return decoded ? decoded.value() : nullptr;
}

// Within half a sample of the end: frame times summed up do not land on it exactly.
bool Ended(double time, const DecodedClip& clip) { return time + 0.5 / clip.frequency >= clip.length(); }

std::unique_ptr<AudioVoice> NewVoice() {
  AudioOutput* output = AudioOutput::Current();
  return output != nullptr ? output->CreateVoice() : nullptr;
}

}  // namespace

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (voice_) voice_->SetGain(volume_);
  for (Shot& shot : shots_) {
    // A shot's gain is the product of both: volume 0.5 and scale 0.6 give 0.3.
    if (shot.voice) shot.voice->SetGain(volume_ * shot.scale);
  }
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (voice_) voice_->SetLoop(loop);
}

void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = std::clamp(blend, 0.0f, 1.0f); }

void AudioSource::Play() {
  if (voice_) voice_->Stop();
  time_ = 0;
  playing_ = Decoded(clip);
  // With no clip, or one that cannot be decoded, the earlier sound is already stopped and
  // isPlaying turns false.
  if (!playing_) return;
  // The voice is kept and reused by later plays. If none was to be had, the next Play asks again.
  if (!voice_) voice_ = NewVoice();
  if (voice_) {
    voice_->SetGain(volume_);
    voice_->Play(playing_, loop_);
  }
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> shotClip, float volumeScale) {
  Shot shot;
  shot.clip = Decoded(shotClip);
  if (!shot.clip) return;
  shot.scale = std::max(volumeScale, 0.0f);
  shot.voice = NewVoice();
  if (shot.voice) {
    shot.voice->SetGain(volume_ * shot.scale);
    shot.voice->Play(shot.clip, false);
  }
  // A shot without a voice is kept too, so oneShotCount follows the clip's length even when
  // nothing is heard.
  shots_.push_back(std::move(shot));
}

void AudioSource::Stop() {
  if (voice_) voice_->Stop();
  playing_ = nullptr;
  time_ = 0;
}

void AudioSource::Update() {
  double delta = Time::deltaTime();
  if (playing_) {
    time_ += delta;
    double length = playing_->length();
    // A looping clip keeps its overshoot: with a length of 2, 2.2 becomes 0.2. One of zero length
    // falls through to the end test and stops.
    if (loop_ && length > 0) {
      time_ = std::fmod(time_, length);
    } else if (Ended(time_, *playing_)) {
      Stop();
    }
  }
  for (Shot& shot : shots_) shot.time += delta;
  // Erasing a shot destroys its voice, which frees the source.
  std::erase_if(shots_, [](const Shot& shot) { return Ended(shot.time, *shot.clip); });
}

void AudioSource::OnDisable() { StopAll(); }

void AudioSource::StopAll() {
  Stop();
  // Destroying the voices is what silences the one-shots, which Stop leaves playing.
  shots_.clear();
}

}  // namespace tilehaven
