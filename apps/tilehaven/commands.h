// The subcommands of the `tilehaven` executable; each lives in its own file.
#pragma once

#include <string>
#include <vector>

namespace tilehaven::cli {

using Arguments = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const Arguments& arguments);
};

// Exit codes: 0 success, 1 the work failed, 2 bad usage.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunFrames(const Arguments& arguments);

inline const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"frames", "frames [--fps N] [--seconds S]",
       "run the real-time frame loop with a FrameTask that reports progress (a smoke test of the engine host)",
       RunFrames},
  };
  return commands;
}

}  // namespace tilehaven::cli
