// `tilehaven frames`: the real-time frame loop with one FrameTask, as a smoke test of the host.
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"

namespace tilehaven::cli {
namespace {

// Runs the real-time frame loop with one task that prints its progress and asks to quit when its
// time is up. RunFrames reads the options first, so a help request or bad value returns before an
// engine exists, then starts Report on an empty component. Report checks the clock once a frame.
struct Host : Component {};

FrameTask<> Report(double seconds) {
  double started = Time::time();
  // -10 / 10 is -1 and 0 / 10 is 0, so the first pass prints at 0 %.
  int lastShown = -10;
  while (Time::time() - started < seconds) {
    int percent = static_cast<int>(100.0 * (Time::time() - started) / seconds);
    // One line per tenth: after 23, 27 stays silent and 31 prints.
    if (percent / 10 != lastShown / 10) {
      std::cout << "frame " << Time::frameCount() << "  t=" << std::fixed << std::setprecision(2) << Time::time() << " s  " << percent
                << " %\n";
      lastShown = percent;
    }
    co_await NextFrame{};
  }
  std::cout << "frame " << Time::frameCount() << "  done after " << std::fixed << std::setprecision(2) << Time::time() - started << " s\n";
  Application::Quit(0);
}

}  // namespace

int RunFrames(const Command& command, const Arguments& arguments) {
  int fps = 30;
  double seconds = 2;
  CommandLine line;
  line.Option("--fps", "N", [&](const std::string& value) { fps = static_cast<int>(WholeNumber("--fps", value, 1, 1000)); })
      .Option("--seconds", "S", [&](const std::string& value) { seconds = PositiveNumber("--seconds", value, 86400); });
  if (std::optional<int> done = line.Parse(command, arguments)) return *done;
  Engine engine(std::make_unique<RealClock>());
  Application::SetTargetFrameRate(fps);
  auto& host = SceneObject::Create("Host").AddComponent<Host>();
  engine.StartTask(host, Report(seconds));
  return engine.Run();
}

}  // namespace tilehaven::cli
