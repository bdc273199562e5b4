// Choosing and checking the data and cache directories of a command.
#include "user_directories.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace tilehaven::cli {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

Result<fs::path> ChooseDirectory(const std::optional<fs::path>& given, const fs::path& fallback, std::string_view role,
                                 std::string_view option) {
  if (given) return fs::absolute(*given).lexically_normal();
  if (fallback.empty()) {
    return Result<fs::path>::Failure("no " + std::string(role) + " to use: neither the XDG directory nor HOME is an absolute path; pass " +
                                     std::string(option) + " DIR");
  }
  return fallback;
}

Status PrepareWritableDirectory(const fs::path& directory, std::string_view role) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    return Status::Failure("the " + std::string(role) + " " + Quoted(directory) + " cannot be made: " + error.message());
  }
  if (!fs::is_directory(directory, error)) {
    return Status::Failure("the " + std::string(role) + " " + Quoted(directory) + " is not a directory");
  }
  // Permission bits do not tell (root passes them, a read-only mount does not): a real file does.
  std::string probe = (directory / ".tilehaven-write-check-XXXXXX").string();
  int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    return Status::Failure("the " + std::string(role) + " " + Quoted(directory) + " is not writable: " + std::strerror(errno));
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return Status::Ok();
}

}  // namespace tilehaven::cli
