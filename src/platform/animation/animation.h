// Animation: plays named clips by time, as the legacy animation component does.
//
// The host has no animation data: a clip is its length, frame rate and wrap mode, and carries no
// curves. An Animation keeps one AnimationState per clip it was given and advances the playing
// states every frame (time += deltaTime * speed): a Once (or Default) state stops at the clip's
// end and rewinds, Loop wraps, PingPong runs forth and back, ClampForever stays at the end and
// keeps playing. Scripts can so wait for an animation, read its progress and chain work to it;
// nothing moves by itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace tilehaven {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  float frameRate = 60;
  WrapMode wrapMode = WrapMode::Default;
  bool legacy = true;
};

struct AnimationState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  float time = 0;
  float speed = 1;
  float weight = 1;
  bool enabled = false;                   // playing
  WrapMode wrapMode = WrapMode::Default;  // Default: the clip's

  float length() const { return clip != nullptr ? clip->length : 0; }
  // time / length, in ping-pong turned back on every other pass; 0 for an empty clip.
  float normalizedTime() const;
  void SetNormalizedTime(float value) { time = value * length(); }
  WrapMode effectiveWrapMode(WrapMode animationDefault) const;
};

class Animation : public Component {
 public:
  std::string typeName() const override { return "Animation"; }

  std::shared_ptr<AnimationClip> clip;  // the default clip
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Default;

  // A clip under a name (replacing one of that name); the first becomes the default clip.
  void AddClip(std::shared_ptr<AnimationClip> added, const std::string& name);
  void RemoveClip(const std::string& name);
  std::shared_ptr<AnimationClip> GetClip(const std::string& name) const;
  std::shared_ptr<AnimationState> GetState(const std::string& name) const;
  int GetClipCount() const { return static_cast<int>(states_.size()); }

  // Plays the state of that name from its start, stopping the others; false for an unknown name.
  bool Play(const std::string& name);
  bool Play();  // the default clip
  void Stop();
  void Stop(const std::string& name);
  void Rewind(const std::string& name);
  bool IsPlaying(const std::string& name) const;
  bool isPlaying() const;

 protected:
  void Start() override;
  void Update() override;

 private:
  std::vector<std::shared_ptr<AnimationState>> states_;
};

}  // namespace tilehaven
