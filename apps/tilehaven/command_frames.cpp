// `tilehaven frames`: the real-time frame loop with one FrameTask, as a smoke test of the host.
#include <iomanip>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "platform/services/application.h"
#include "platform/engine.h"
#include "platform/scene_object.h"

namespace tilehaven::cli {
namespace {

struct Host : Component {};

FrameTask<> Report(double seconds) {
  double started = Time::time();
  int lastShown = -10;
  while (Time::time() - started < seconds) {
    int percent = static_cast<int>(100.0 * (Time::time() - started) / seconds);
    if (percent / 10 != lastShown / 10) {
      std::cout << "frame " << Time::frameCount() << "  t=" << std::fixed << std::setprecision(2) << Time::time()
                << " s  " << percent << " %\n";
      lastShown = percent;
    }
    co_await NextFrame{};
  }
  std::cout << "frame " << Time::frameCount() << "  done after " << std::fixed << std::setprecision(2)
            << Time::time() - started << " s\n";
  Application::Quit(0);
}

double NumberOption(const Arguments& arguments, std::size_t& at) {
  if (at + 1 >= arguments.size()) throw std::invalid_argument(arguments[at] + " needs a value");
  return std::stod(arguments[++at]);
}

}  // namespace

int RunFrames(const Arguments& arguments) {
  double fps = 30;
  double seconds = 2;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    if (arguments[at] == "--fps") {
      fps = NumberOption(arguments, at);
    } else if (arguments[at] == "--seconds") {
      seconds = NumberOption(arguments, at);
    } else {
      std::cerr << "usage: tilehaven frames [--fps N] [--seconds S]\n";
      return kExitUsage;
    }
  }
  Engine engine(std::make_unique<RealClock>());
  Application::SetTargetFrameRate(static_cast<int>(fps));
  auto& host = SceneObject::Create("Host").AddComponent<Host>();
  engine.StartTask(host, Report(seconds));
  return engine.Run();
}

}  // namespace tilehaven::cli
