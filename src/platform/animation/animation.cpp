// Animation states advanced by frame time, and the wrap modes.
#include "platform/animation/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace tilehaven {

// The state's own mode wins, then its clip's, then the component's. Default can still come out
// when all three are Default; Update then treats it as Once.
WrapMode AnimationState::effectiveWrapMode(WrapMode animationDefault) const {
  if (wrapMode != WrapMode::Default) return wrapMode;
  if (clip != nullptr && clip->wrapMode != WrapMode::Default) return clip->wrapMode;
  return animationDefault;
}

float AnimationState::normalizedTime() const {
  float span = length();
  if (span <= 0) return 0;
  if (wrapMode != WrapMode::PingPong && (clip == nullptr || clip->wrapMode != WrapMode::PingPong)) return time / span;
  float pass = std::floor(time / span);
  float within = time / span - pass;
  // An odd pass runs backwards. With a length of 2, time 2.5 is pass 1 and 0.25 within it, so the
  // result is 0.75.
  return static_cast<long long>(pass) % 2 == 0 ? within : 1 - within;
}

void Animation::AddClip(std::shared_ptr<AnimationClip> added, const std::string& name) {
  // A null clip returns before the removal, so a state already held under the name survives.
  if (added == nullptr) return;
  RemoveClip(name);
  auto state = std::make_shared<AnimationState>();
  state->name = name;
  state->clip = added;
  states_.push_back(std::move(state));
  // The state took its own reference above, so the parameter can be moved from here.
  if (clip == nullptr) clip = std::move(added);
}

void Animation::RemoveClip(const std::string& name) {
  std::erase_if(states_, [&name](const auto& state) { return state->name == name; });
}

std::shared_ptr<AnimationClip> Animation::GetClip(const std::string& name) const {
  std::shared_ptr<AnimationState> state = GetState(name);
  return state != nullptr ? state->clip : nullptr;
}

std::shared_ptr<AnimationState> Animation::GetState(const std::string& name) const {
  auto found = std::find_if(states_.begin(), states_.end(), [&name](const auto& state) { return state->name == name; });
  return found != states_.end() ? *found : nullptr;
}

bool Animation::Play(const std::string& name) {
  std::shared_ptr<AnimationState> played = GetState(name);
  // An unknown name leaves whatever is playing untouched, because this comes before the loop that
  // disables the states.
  if (played == nullptr) return false;
  for (const auto& state : states_) state->enabled = false;
  played->time = 0;
  played->enabled = true;
  return true;
}

bool Animation::Play() {
  for (const auto& state : states_) {
    // The default clip is matched by pointer, not by name, and the first state holding it is
    // played.
    if (clip != nullptr && state->clip == clip) return Play(state->name);
  }
  return false;
}

void Animation::Stop() {
  for (const auto& state : states_) {
    state->enabled = false;
    state->time = 0;
  }
}

void Animation::Stop(const std::string& name) {
  if (std::shared_ptr<AnimationState> state = GetState(name)) {
    state->enabled = false;
    state->time = 0;
  }
}

void Animation::Rewind(const std::string& name) {
  // Only the time changes: a playing state goes on from 0 and a stopped one stays stopped.
  if (std::shared_ptr<AnimationState> state = GetState(name)) state->time = 0;
}

bool Animation::IsPlaying(const std::string& name) const {
  std::shared_ptr<AnimationState> state = GetState(name);
  return state != nullptr && state->enabled;
}

bool Animation::isPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const auto& state) { return state->enabled; });
}

void Animation::Start() {
  if (playAutomatically) Play();
}

void Animation::Update() {
  auto deltaTime = static_cast<float>(Engine::Current().time().deltaTime);
  for (const auto& state : states_) {
    if (!state->enabled) continue;
    state->time += deltaTime * state->speed;
    float span = state->length();
    switch (state->effectiveWrapMode(wrapMode)) {
      case WrapMode::Loop:
        // The remainder keeps the overshoot: with a length of 2, a time of 2.2 becomes 0.2. A zero
        // length is skipped because fmod by 0 gives NaN, which would stay in the time.
        if (span > 0) state->time = std::fmod(state->time, span);
        break;
      case WrapMode::ClampForever: state->time = std::min(state->time, span); break;
      // Time keeps growing past the length here; normalizedTime folds it into the forth and back
      // movement.
      case WrapMode::PingPong: break;
      case WrapMode::Default:
      case WrapMode::Once:
        // After the end normalizedTime reads 0, not 1, so a script waiting for the end should look
        // at IsPlaying.
        if (state->time >= span) {
          state->enabled = false;
          state->time = 0;
        }
        break;
    }
  }
}

}  // namespace tilehaven
