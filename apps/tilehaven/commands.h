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

// Exit codes: 0 success, 1 the work failed, 2 bad usage; `run` also 3 when --max-frames ran out
// before the app quit, and 128 + the signal when SIGINT or SIGTERM ended it.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFrameLimit = 3;

int RunFrames(const Arguments& arguments);
int RunLuaApi(const Arguments& arguments);
int RunReady(const Arguments& arguments);
int RunRun(const Arguments& arguments);

inline const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"frames", "frames [--fps N] [--seconds S]",
       "run the real-time frame loop with a FrameTask that reports progress (a smoke test of the engine host)", RunFrames},
      {"lua-api", "lua-api [--json]", "print every class, member and argument registered for Lua (JSON for tools)", RunLuaApi},
      {"ready", "ready APP_DIR --project NAME [--data DIR] [--cache DIR] [--platform NAME] [--url URL]",
       "make a resource project of the app directory ready: check, download, update or extract it", RunReady},
      {"run",
       "run APP_DIR [--data DIR] [--cache DIR] [--platform NAME] [--ui tty|plain|none] [--press PATH]... [--set KEY=VALUE]... "
       "[--max-frames N]",
       "run an app directory: the start-up sequence, then the app until it quits", RunRun},
  };
  return commands;
}

}  // namespace tilehaven::cli
