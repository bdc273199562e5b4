// The tween runner and the factory.
#include "platform/tween/tweens.h"

#include <algorithm>
#include <exception>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

// Plays tweens on one shared runner, found through a static handle. Instance makes the runner when
// the handle yields none, Add stamps each tween with the current frame, and Update advances those
// from earlier frames and drops the ended ones. Counting and killing through Tweens use the handle
// directly, so they do not create a runner.
Handle<TweenRunner>& Current() {
  static Handle<TweenRunner> runner;
  return runner;
}

}  // namespace

TweenRunner& TweenRunner::Instance() {
  if (TweenRunner* runner = Current().get()) return *runner;
  SceneObject& holder = SceneObject::Create("Tweens");
  holder.KeepAcrossSceneChanges();
  TweenRunner& runner = holder.AddComponent<TweenRunner>();
  Current() = runner.handle<TweenRunner>();
  return runner;
}

void TweenRunner::Add(std::shared_ptr<Tween> tween) { tweens_.push_back({std::move(tween), Time::frameCount()}); }

void TweenRunner::Update() {
  // Over a copy: callbacks may make tweens (they start next frame) or kill them.
  std::vector<Entry> playing = tweens_;
  // The copied entries also hold the reference that Advance needs while callbacks drop theirs.
  for (const Entry& entry : playing) {
    if (entry.madeInFrame >= Time::frameCount()) continue;
    try {
      entry.tween->Advance(Time::deltaTime());
    } catch (const std::exception& error) {
      ConsoleLog::Exception(std::string("a tween's callback failed; the tween is killed: ") + error.what());
      // Catching per tween lets the others still play this frame; the kill makes the failed one
      // inactive, so the erase below removes it.
      entry.tween->Kill();
    }
  }
  std::erase_if(tweens_, [](const Entry& entry) { return !entry.tween->isActive(); });
}

std::size_t TweenRunner::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const Entry& entry) { return entry.tween->isActive(); }));
}

void TweenRunner::KillAll(bool complete) {
  std::vector<Entry> all = std::move(tweens_);
  // A moved-from vector has unspecified contents, and callbacks run below may add new tweens to
  // it.
  tweens_.clear();
  for (const Entry& entry : all) {
    if (entry.tween->isPlaying()) entry.tween->Kill(complete);
  }
}

std::shared_ptr<Sequence> Tweens::NewSequence() {
  auto sequence = std::make_shared<Sequence>();
  TweenRunner::Instance().Add(sequence);
  return sequence;
}

std::size_t Tweens::activeCount() { return Current().get() != nullptr ? Current()->activeCount() : 0; }

void Tweens::KillAll(bool complete) {
  if (TweenRunner* runner = Current().get()) runner->KillAll(complete);
}

}  // namespace tilehaven
