// Tweens: properties moved from where they are to a target over time, and sequences of them.
//
// A tween plays from the frame after it was made: it waits its delay, then advances by each
// frame's delta time. A tweener reads its property's value when it starts (after the delay) and
// sets start + (target - start) * ease(progress) at every step; a sequence places its children
// on a timeline and puts each one where the sequence's time says. A loop ends with the value at
// its end; the next loop restarts from the start value, runs backwards (Yoyo) or, for a tweener,
// goes on by the same distance again (Incremental). Loops of -1 repeat until the tween is killed.
//
// Callbacks: OnUpdate after every step, OnStepComplete after each loop, OnComplete once after the
// last loop, OnKill whenever the tween ends (after OnComplete, or when killed, or when its target
// is gone). A tween ends once: it is inactive from then on and every control call does nothing.
// A callback that throws ends the step; the runner reports it and kills the tween. The tweens of
// a sequence are driven by the sequence alone; their own callbacks do not run.
#pragma once

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

#include "platform/handle.h"
#include "platform/ui/geometry.h"
#include "platform/util/easing.h"
#include "platform/vector3.h"

namespace tilehaven {

class Component;
class SceneObject;

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // ---- settings ----
  Tween& SetEase(Ease ease);
  // Loops beyond the first; -1 for ever. Misuse (below -1, or -1 inside a sequence) throws.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetDelay(double seconds);
  // The tween is killed (OnKill runs) once the target is destroyed.
  Tween& SetTarget(const Component& target);
  Tween& SetTarget(const SceneObject& target);
  Tween& OnUpdate(Callback callback);
  Tween& OnStepComplete(Callback callback);
  Tween& OnComplete(Callback callback);
  Tween& OnKill(Callback callback);

  // ---- control ----
  void Pause() { paused_ = true; }
  void Play() { paused_ = false; }
  // Ends the tween; with `complete` it first jumps to the end and runs OnComplete (a tween
  // looping for ever has no end: it is only killed).
  void Kill(bool complete = false);
  void Complete() { Kill(true); }

  // ---- state ----
  bool isActive() const { return active_; }
  bool isPlaying() const { return active_ && !paused_ && !inSequence_; }
  bool isComplete() const { return completed_; }
  Ease ease() const { return ease_; }
  int loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  double delay() const { return delay_; }
  // One loop, without the delay.
  double duration() const { return duration_; }
  // Time played since the delay ended, over all loops.
  double elapsed() const { return elapsed_; }
  int completedLoops() const { return completedLoops_; }

  // One step of `seconds` (the runner calls it every frame for the tweens it plays). The caller
  // holds a reference for the step, so that callbacks dropping theirs cannot end its life.
  void Advance(double seconds);

 protected:
  explicit Tween(double duration) : duration_(duration) {}
  // Puts the properties where they are `time` seconds into loop number `loop` (0 first).
  virtual void Goto(double time, int loop) = 0;
  Ease ease_ = Ease::OutQuad;
  // A member, not a virtual function: every step reads it.
  double duration_;

 private:
  friend class Sequence;
  // The delay plus every loop; only for finite loops.
  double fullDuration() const;
  // Puts the tween at `total` seconds after its delay, counting loops of `length` seconds.
  void Place(double total, double length);
  void Finish();
  void End();
  bool TargetGone() const;

  int loops_ = 1;  // plays in all, -1 for ever
  LoopType loopType_ = LoopType::Restart;
  double delay_ = 0;
  double delayLeft_ = 0;
  double elapsed_ = 0;
  int completedLoops_ = 0;
  bool active_ = true;
  bool paused_ = false;
  bool completed_ = false;
  bool inSequence_ = false;
  std::function<bool()> targetGone_;
  Callback onUpdate_, onStepComplete_, onComplete_, onKill_;
};

// from + (to - from) * progress, component by component (progress may leave [0, 1]).
inline float Interpolate(float from, float to, float progress) { return from + (to - from) * progress; }
Vector2 Interpolate(const Vector2& from, const Vector2& to, float progress);
Vector3 Interpolate(const Vector3& from, const Vector3& to, float progress);
Color Interpolate(const Color& from, const Color& to, float progress);

template <class T>
class Tweener final : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;
  Tweener(Getter getter, Setter setter, T to, double duration)
      : Tween(duration > 0 ? duration : 0),
        getter_(std::move(getter)),
        setter_(std::move(setter)),
        to_(to),
        perSecond_(duration_ > 0 ? 1 / duration_ : 0) {}

  const T& endValue() const { return to_; }

 protected:
  void Goto(double time, int loop) override {
    if (!started_) {
      from_ = getter_();
      started_ = true;
    }
    // Incremental loops go on from where the last one ended: loop k covers progress k to k + 1.
    float base = loopType() == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
    // The curves take any t; a tween's time never runs past its end.
    // A multiplication: a division here is a third of a step's own cost.
    float progress = Evaluate(ease_, duration_ > 0 ? std::clamp(static_cast<float>(time * perSecond_), 0.0f, 1.0f) : 1.0f);
    setter_(Interpolate(from_, to_, base + progress));
  }

 private:
  Getter getter_;
  Setter setter_;
  T from_{};
  T to_;
  double perSecond_;  // 1 / duration_: the share of the tween a second is
  bool started_ = false;
};

class Sequence final : public Tween {
 public:
  Sequence() : Tween(0) {}
  // At the end of the timeline; Join starts with the one appended last; Insert at a time.
  Sequence& Append(const std::shared_ptr<Tween>& tween);
  Sequence& Join(const std::shared_ptr<Tween>& tween);
  Sequence& Insert(double at, const std::shared_ptr<Tween>& tween);
  Sequence& AppendInterval(double seconds);
  // Runs when the sequence's time passes the point (going forwards).
  Sequence& AppendCallback(Callback callback);
  Sequence& InsertCallback(double at, Callback callback);

 protected:
  void Goto(double time, int loop) override;

 private:
  struct Child {
    double start;
    std::shared_ptr<Tween> tween;
  };
  struct Point {
    double at;
    Callback callback;
  };
  void Add(double at, const std::shared_ptr<Tween>& tween);

  std::vector<Child> children_;
  std::vector<Point> callbacks_;
  double lastStart_ = 0;
  double lastTime_ = -1;
  int lastLoop_ = 0;
};

}  // namespace tilehaven
