// Runs tilehaven-pack and collects what it printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "platform/file_system.h"
#include "support/test_paths.h"

namespace tilehaven::test {

struct PackRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// `environment` is put in front of the command, e.g. "TZ=UTC".
inline PackRun RunPack(const std::string& arguments, const std::filesystem::path& logFolder, const std::string& environment = "") {
  std::filesystem::path out = logFolder / "pack.out";
  std::filesystem::path err = logFolder / "pack.err";
  std::string command = environment + " " + Quote(Executable("tilehaven-pack").string()) + " " + arguments + " >" +
                        Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
  int status = std::system(command.c_str());
  PackRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(out).value();
  run.err = ReadFileBytes(err).value();
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

}  // namespace tilehaven::test
