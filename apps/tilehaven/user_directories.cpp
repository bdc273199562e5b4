// Choosing and checking the data and cache directories of a command.
#include "user_directories.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tilehaven::cli {
namespace {

namespace fs = std::filesystem;

// Settles the two directories a command writes to: each is picked from the option or the default,
// created, and tested with a real file. Failures travel back as values whose text already names
// the role, so the callers only pass them on. The data directory is settled first, and a failure
// there leaves the cache directory untouched.
std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

Result<fs::path> Choose(const std::optional<fs::path>& given, const fs::path& fallback, const std::string& role,
                        const std::string& option) {
  // Tied to the working directory of this moment, with dots folded by text alone, without looking
  // at symbolic links: `out/../data` given in `/work` becomes `/work/data`.
  if (given) return fs::absolute(*given).lexically_normal();
  if (fallback.empty()) {
    return Result<fs::path>::Failure("no " + role + " to use: neither the XDG directory nor HOME is an absolute path; pass " + option +
                                     " DIR");
  }
  return fallback;
}

Status MakeWritable(const fs::path& directory, const std::string& role) {
  std::error_code error;
  fs::create_directories(directory, error);
  // Only the error code counts, since the call also returns false for a directory that was already
  // there.
  if (error) return Status::Failure("the " + role + " " + Quoted(directory) + " cannot be made: " + error.message());
  if (!fs::is_directory(directory, error)) return Status::Failure("the " + role + " " + Quoted(directory) + " is not a directory");
  // Permission bits do not tell (root passes them, a read-only mount does not): a real file does.
  std::string probe = (directory / ".tilehaven-write-check-XXXXXX").string();
  // mkstemp replaces the six X in place, so `probe` then holds the real name for the unlink below,
  // and two commands started together get different files.
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return Status::Failure("the " + role + " " + Quoted(directory) + " is not writable: " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return Status::Ok();
}

Result<fs::path> Prepare(const std::optional<fs::path>& given, const fs::path& fallback, const std::string& role,
                         const std::string& option) {
  Result<fs::path> chosen = Choose(given, fallback, role, option);
  if (!chosen) return chosen;
  if (Status made = MakeWritable(chosen.value(), role); !made) return Result<fs::path>::Failure(made.error());
  return chosen;
}

}  // namespace

Result<AppDirectories> PrepareUserDirectories(const std::optional<fs::path>& data, const std::optional<fs::path>& cache,
                                              const std::string& appName, const fs::path& builtInData) {
  AppDirectories defaults = AppPaths::Defaults(appName);
  Result<fs::path> persistent = Prepare(data, defaults.persistentData, "data directory", "--data");
  if (!persistent) return Result<AppDirectories>::Failure(persistent.error());
  Result<fs::path> temporary = Prepare(cache, defaults.temporaryCache, "cache directory", "--cache");
  if (!temporary) return Result<AppDirectories>::Failure(temporary.error());
  return AppDirectories{persistent.value(), builtInData, temporary.value()};
}

}  // namespace tilehaven::cli
