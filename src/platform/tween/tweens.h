// Tweens: making them and playing them every frame.
//
// Every tween made here plays on the runner, a component on the persistent object "Tweens"
// (made with the first tween), from the frame after it was made; the runner's update advances
// each playing tween by the frame's delta time and forgets the ones that ended. The runner
// holds the tweens, so nobody else needs to keep one. A tween added to a sequence is driven by
// the sequence. The tweens die with the engine.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/tween/tween.h"

namespace tilehaven {

class TweenRunner : public Component {
 public:
  std::string typeName() const override { return "TweenRunner"; }
  static TweenRunner& Instance();

  void Add(std::shared_ptr<Tween> tween);
  std::size_t activeCount() const;
  void KillAll(bool complete);

 protected:
  void Update() override;

 private:
  struct Entry {
    std::shared_ptr<Tween> tween;
    std::uint64_t madeInFrame;
  };
  std::vector<Entry> tweens_;
};

class Tweens {
 public:
  template <class T>
  static std::shared_ptr<Tweener<T>> To(std::function<T()> getter, std::function<void(T)> setter, T to, double duration) {
    auto tween = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), to, duration);
    TweenRunner::Instance().Add(tween);
    return tween;
  }
  static std::shared_ptr<Sequence> NewSequence();
  // Tweens that have not ended, sequences' children included.
  static std::size_t activeCount();
  static void KillAll(bool complete = false);
};

}  // namespace tilehaven
