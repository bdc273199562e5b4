// The subcommands of the `tilehaven` executable; each lives in its own file.
#pragma once

#include <string>
#include <vector>

namespace tilehaven::cli {

using Arguments = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // the words after "tilehaven"
  const char* summary;
  const char* options;  // one line per option, for --help
  int (*run)(const Command& command, const Arguments& arguments);
};

// Exit codes: 0 success, 1 the work failed, 2 bad usage; `run` also 3 when --max-frames ran out
// before the app quit, and 128 + the signal when SIGINT or SIGTERM ended it.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFrameLimit = 3;

int RunFrames(const Command& command, const Arguments& arguments);
int RunLuaApi(const Command& command, const Arguments& arguments);
int RunReady(const Command& command, const Arguments& arguments);
int RunRun(const Command& command, const Arguments& arguments);

const std::vector<Command>& Commands();

}  // namespace tilehaven::cli
