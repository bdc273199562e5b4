// Whole-file reads and atomic writes over POSIX calls, so errors keep their errno text.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tilehaven {
namespace {

// Reads whole files into memory and replaces them through a temporary sibling. A failed read comes
// back as a failed Result, while a failed write throws. On both paths the errno text is taken
// before close or unlink runs, because those calls may overwrite errno.
std::string Reason() { return std::strerror(errno); }

}  // namespace

Result<std::string> ReadFileBytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<std::string>::Failure("cannot read " + path.string() + ": " + Reason());
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal that arrives before any data was read is no failure; the read is repeated and
      // nothing is lost.
      if (errno == EINTR) continue;
      std::string reason = Reason();
      ::close(fd);
      return Result<std::string>::Failure("cannot read " + path.string() + ": " + reason);
    }
    // Zero means end of file, so an empty file succeeds with an empty string.
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // mkstemp overwrites the six X in place, so this string then names the real file. Sharing the
  // target's directory lets rename replace it in one step.
  std::string temporary = path.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error("cannot write " + path.string() + ": " + Reason());
  auto fail = [&](const std::string& reason) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(Reason());
    }
    // A write may take fewer bytes than offered: with 100 bytes and put = 60, the next round
    // offers 40 from offset 60.
    written += static_cast<std::size_t>(put);
  }
  // mkstemp creates 0600; these are ordinary data files.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) fail(Reason());
  // Handled without fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    std::string reason = Reason();
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string reason = Reason();
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
}

}  // namespace tilehaven
