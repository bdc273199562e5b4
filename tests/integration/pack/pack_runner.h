// Runs tilehaven-pack and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/services/file_system.h"
#include "support/shell_command.h"
#include "support/test_paths.h"

namespace tilehaven::test {

struct PackRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `environment` is put in front of the command, e.g. "TZ=UTC".
inline PackRun RunPack(const std::string& arguments, const std::filesystem::path& logFolder, const std::string& environment = "") {
  std::filesystem::path out = logFolder / "pack.out";
  std::filesystem::path err = logFolder / "pack.err";
  std::string command = environment + " " + Quote(Executable("tilehaven-pack").string()) + " " + arguments + " >" + Quote(out.string()) +
                        " 2>" + Quote(err.string()) + " </dev/null";
  int status = std::system(command.c_str());
  PackRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(out).value();
  run.err = ReadFileBytes(err).value();
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// Every regular file below `root`, by relative path, with its bytes.
inline std::map<std::string, std::string> TreeContents(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = ReadFileBytes(entry.path()).value();
  }
  return files;
}

// What a shell command prints on its standard output.
inline std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  pclose(pipe);
  return output;
}

}  // namespace tilehaven::test
