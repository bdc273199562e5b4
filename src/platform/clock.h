// Clocks for the frame loop: real time for the shell, manual time for deterministic tests,
// virtual time for headless runs.
#pragma once

#include <chrono>

namespace tilehaven {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary, fixed origin.
  virtual double Now() const = 0;
  // True when the frame loop may sleep until the next frame is due.
  virtual bool isRealTime() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  double Now() const override;
  bool isRealTime() const override { return true; }

 private:
  std::chrono::steady_clock::time_point origin_;
};

// Time moves only when told to; the frame loop advances it by one frame's length per frame.
class ManualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  bool isRealTime() const override { return false; }
  void Advance(double seconds) { now_ += seconds; }
  void Set(double seconds) { now_ = seconds; }

 private:
  double now_ = 0.0;
};

// Time of a headless run (`tilehaven run --clock virtual`): each frame is one frame's length
// later and nothing sleeps; an idle loop skips ahead to the next task that is due, and pending
// I/O is waited for in real time (engine.h).
class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  bool isRealTime() const override { return false; }
  void Advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0.0;
};

// The CPU time this thread has used, in seconds: what a stretch of work cost, whatever the
// waits and the other processes around it took.
double ThreadCpuSeconds();

}  // namespace tilehaven
