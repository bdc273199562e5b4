// Tween timing: delays, loops and their directions, ends and callbacks; sequences' timelines.
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/component.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Frame times add up with rounding errors: 30 frames of 1/30 s may fall short of 1 s by a hair.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

// Turns frame time into property values. Advance uses up the delay, ends each loop exactly at its
// boundary, then either finishes or calls Place, which splits a total time into a loop number and
// a time within that loop for the virtual Goto. A sequence's Goto calls Place on its children
// directly, so they bypass Advance and its callbacks. Every ending goes through End, which acts
// once.
Vector2 Interpolate(const Vector2& from, const Vector2& to, float progress) { return from + (to - from) * progress; }
Vector3 Interpolate(const Vector3& from, const Vector3& to, float progress) { return from + (to - from) * progress; }
Color Interpolate(const Color& from, const Color& to, float progress) {
  return {Interpolate(from.r, to.r, progress), Interpolate(from.g, to.g, progress), Interpolate(from.b, to.b, progress),
          Interpolate(from.a, to.a, progress)};
}

// ---- settings ----------------------------------------------------------------------------

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (loops < -1) throw std::invalid_argument("Tween.SetLoops: " + std::to_string(loops) + " loops; use -1 for ever or a count");
  if (loops == -1 && inSequence_) throw std::logic_error("Tween.SetLoops: a tween inside a sequence cannot loop for ever");
  // Zero is stored as one play, so 0 and 1 behave alike.
  loops_ = loops == 0 ? 1 : loops;
  loopType_ = type;
  return *this;
}

Tween& Tween::SetDelay(double seconds) {
  delay_ = delayLeft_ = std::max(seconds, 0.0);
  return *this;
}

Tween& Tween::SetTarget(const Component& target) {
  // A strong reference would keep the target alive and hide its destruction from the tween.
  targetGone_ = [weak = target.weak_from_this()] {
    auto component = weak.lock();
    return component == nullptr || component->gone();
  };
  return *this;
}

Tween& Tween::SetTarget(const SceneObject& target) {
  targetGone_ = [weak = target.weak_from_this()] {
    auto object = weak.lock();
    return object == nullptr || object->gone();
  };
  return *this;
}

Tween& Tween::OnUpdate(Callback callback) {
  onUpdate_ = std::move(callback);
  return *this;
}
Tween& Tween::OnStepComplete(Callback callback) {
  onStepComplete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnComplete(Callback callback) {
  onComplete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnKill(Callback callback) {
  onKill_ = std::move(callback);
  return *this;
}

// ---- time --------------------------------------------------------------------------------

bool Tween::TargetGone() const { return targetGone_ && targetGone_(); }

// A delay of 0.5 and three loops of 2 s give 6.5. Endless loops would count as one, so Add refuses
// them before asking.
double Tween::fullDuration() const { return delay_ + duration() * std::max(loops_, 1); }

void Tween::Place(double total, double length) {
  int loop = 0;
  double time = total;
  if (length > 0 && total >= length) {  // past the first loop
    double lastLoop = loops_ == -1 ? std::numeric_limits<int>::max() : std::max(loops_, 1) - 1;
    // The cap keeps the final moment in the last loop: with three loops of 2 s, a total of 6 gives
    // loop 2 at time 2, not the start of a fourth. For endless loops it keeps the cast within int.
    loop = static_cast<int>(std::min(std::floor(total / length), lastLoop));
    time = std::min(total - loop * length, length);
  }
  bool backwards = loopType_ == LoopType::Yoyo && loop % 2 == 1;
  Goto(backwards ? length - time : time, loop);
}

void Tween::Advance(double seconds) {
  if (!isPlaying()) return;
  // Checked before any Goto, so the setter is not run on a destroyed target.
  if (TargetGone()) return End();
  if (delayLeft_ > 0) {
    delayLeft_ -= seconds;
    if (delayLeft_ > kTimeTolerance) return;
    // The overshoot goes into the first step: 0.1 s of delay left and a frame of 0.25 s play 0.15
    // s.
    seconds = -delayLeft_;
    delayLeft_ = 0;
  }
  elapsed_ += seconds;
  double length = duration();
  // Each loop that ended in this step ends exactly at its end value.
  while (active_ && (loops_ == -1 || completedLoops_ < loops_) &&
         (length <= 0 || elapsed_ + kTimeTolerance >= (completedLoops_ + 1) * length)) {
    // Odd Yoyo loops run backwards and so end at 0. A long step ends several loops in turn: 2.5 s
    // at length 1 passes here twice, then Place shows loop 2 at 0.5.
    Goto(loopType_ == LoopType::Yoyo && completedLoops_ % 2 == 1 ? 0 : length, completedLoops_);
    ++completedLoops_;
    if (onStepComplete_) onStepComplete_();
    // With no length the loop condition stays true, so without this return the step would not end.
    if (length <= 0 && loops_ == -1) return;  // an empty tween looping for ever ends its step here
  }
  // OnStepComplete may have killed the tween.
  if (!active_) return;
  if (loops_ != -1 && completedLoops_ >= loops_) return Finish();
  Place(elapsed_, length);
  if (onUpdate_) onUpdate_();
}

void Tween::Finish() {
  // Set before the callbacks, so they see isComplete() as true. If OnUpdate kills the tween,
  // OnComplete is skipped and the closing End does nothing.
  completed_ = true;
  if (onUpdate_) onUpdate_();
  if (active_ && onComplete_) onComplete_();
  End();
}

void Tween::End() {
  if (!active_) return;
  // Cleared before OnKill runs, so a Kill from inside that callback returns at once.
  active_ = false;
  if (onKill_) onKill_();
}

void Tween::Kill(bool complete) {
  if (!active_) return;
  if (complete && loops_ != -1) {
    // Keeps the tween alive until Finish returns, even if a callback drops the last other
    // reference.
    auto self = shared_from_this();
    completedLoops_ = loops_;
    elapsed_ = loops_ * duration();
    // Lands on the last loop's end, which for Yoyo with two loops is the start value.
    // OnStepComplete does not run for the loops jumped over.
    Place(elapsed_, duration());
    return Finish();
  }
  End();
}

// ---- sequences ---------------------------------------------------------------------------

void Sequence::Add(double at, const std::shared_ptr<Tween>& tween) {
  if (tween == nullptr || tween.get() == this) throw std::invalid_argument("Sequence: nothing to add");
  if (tween->inSequence_ || tween->elapsed_ > 0)
    throw std::logic_error("Sequence: a tween that already plays or sits in a sequence cannot be added");
  if (tween->loops_ == -1) throw std::logic_error("Sequence: a tween looping for ever cannot be added");
  // Makes isPlaying() false, so the runner's Advance leaves the child to the sequence.
  tween->inSequence_ = true;
  children_.push_back({at, tween});
  lastStart_ = at;
  duration_ = std::max(duration_, at + tween->fullDuration());
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
  Add(duration_, tween);
  return *this;
}
Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
  Add(lastStart_, tween);
  return *this;
}
Sequence& Sequence::Insert(double at, const std::shared_ptr<Tween>& tween) {
  Add(std::max(at, 0.0), tween);
  return *this;
}
Sequence& Sequence::AppendInterval(double seconds) {
  // lastStart_ stays as it was, so a Join after an interval still starts with the tween added
  // before it.
  duration_ += std::max(seconds, 0.0);
  return *this;
}
Sequence& Sequence::AppendCallback(Callback callback) { return InsertCallback(duration_, std::move(callback)); }
Sequence& Sequence::InsertCallback(double at, Callback callback) {
  callbacks_.push_back({std::max(at, 0.0), std::move(callback)});
  duration_ = std::max(duration_, at);
  return *this;
}

void Sequence::Goto(double time, int loop) {
  // Children not reached yet keep their properties, so each starts from where the ones before
  // it left them.
  for (const Child& child : children_) {
    // At sequence time 3, a child starting at 2 with a delay of 0.5 is 0.5 s into its play.
    double childTime = time - child.start - child.tween->delay_;
    if (childTime >= 0) child.tween->Place(childTime, child.tween->duration());
  }
  if (loop != lastLoop_) {
    lastLoop_ = loop;
    // Lies below every point, so callbacks at 0 run again in the new loop.
    lastTime_ = -1;
  }
  double from = lastTime_;
  lastTime_ = time;
  for (const Point& point : callbacks_) {
    // The start is excluded and the end included: a step from 1 to 1.5 runs a point at 1.5 but not
    // one at 1, which ran before.
    if (point.at > from && point.at <= time && point.callback) point.callback();
  }
}

}  // namespace tilehaven
