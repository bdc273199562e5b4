// The packer's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilehaven::pack {

struct BuildOptions {
  std::filesystem::path source;
  std::string project;
  std::string version;
  std::string platform;  // the platform directory name, e.g. "Android" or "StandaloneLinux64"
  std::filesystem::path out;
  std::string suffix;
  bool zip = false;
  std::optional<std::filesystem::path> builtin;
  std::optional<std::filesystem::path> signingKey;  // --sign: the private key file
  std::optional<std::int64_t> sequence;             // --sequence; without it, one above the last build in `out`
};

struct KeygenOptions {
  std::filesystem::path out;
};

enum class Command { Help, Build, Keygen };

struct CommandLine {
  Command command = Command::Help;
  BuildOptions build;
  KeygenOptions keygen;
};

extern const char* const kUsage;

// Throws InputError for an unknown command or option, a missing value or a missing required
// option. Names are checked later, with the source.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tilehaven::pack
