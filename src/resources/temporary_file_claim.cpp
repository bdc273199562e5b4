// What a temporary download file belongs to: an extended attribute of the file, or a sidecar.
#include "resources/temporary_file_claim.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/services/file_system.h"

namespace OrvoABManager {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOwnerAttribute = "user.tilehaven.owner";
// Longer than any description of an owner we write: a longer value is someone else's.
constexpr std::size_t kOwnerBytesMax = 8192;

// Three lines: length, MD5 (possibly empty), URL.
std::string Describe(const TemporaryFileOwner& owner) { return std::to_string(owner.length) + "\n" + owner.md5 + "\n" + owner.url + "\n"; }

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// What the temporary file says it belongs to: its attribute, else its sidecar; none when neither
// exists (no file, or one left by a build that recorded nothing).
std::optional<std::string> RecordedOwner(const std::string& tempfile) {
  std::string value(kOwnerBytesMax, '\0');
  ssize_t length = ::getxattr(tempfile.c_str(), kOwnerAttribute, value.data(), value.size());
  if (length >= 0) {
    value.resize(static_cast<std::size_t>(length));
    return value;
  }
  // ERANGE: too long to be ours, so another owner's.
  if (errno == ERANGE) return std::string();
  std::error_code status;
  const std::string sidecar = SidecarPath(tempfile);
  if (!fs::exists(sidecar, status)) return std::nullopt;
  tilehaven::Result<std::string> recorded = tilehaven::ReadFileBytes(sidecar);
  // A sidecar cut short by a crash names nobody.
  return recorded ? recorded.value() : std::string();
}

// Records `described` on the temporary file (created empty when missing); where the file system
// keeps no extended attributes, in the sidecar.
void Record(const std::string& tempfile, const std::string& described) {
  int fd = ::open(tempfile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw tilehaven::files::FileError("cannot create file", tempfile, std::error_code(errno, std::generic_category()));
  int result = ::fsetxattr(fd, kOwnerAttribute, described.data(), described.size(), 0);
  int error = errno;
  ::close(fd);
  if (result == 0) return;
  if (!Unsupported(error)) {
    throw tilehaven::files::FileError("cannot record the download of", tempfile, std::error_code(error, std::generic_category()));
  }
  tilehaven::files::WriteText(SidecarPath(tempfile), described);
}

}  // namespace

std::string SidecarPath(const std::string& tempfile) { return tempfile + temporary_file_sidecar_suffix; }

void ClaimTemporaryFile(const std::string& tempfile, const TemporaryFileOwner& owner) {
  const std::string described = Describe(owner);
  std::optional<std::string> recorded = RecordedOwner(tempfile);
  if (recorded == described) return;
  std::error_code status;
  if (recorded) {
    // Another description's bytes: start the file over.
    fs::remove(tempfile, status);
    fs::remove(SidecarPath(tempfile), status);
  }
  fs::path file(tempfile);
  if (file.has_parent_path()) tilehaven::files::EnsureDirectory(file.parent_path());
  Record(tempfile, described);
}

void ForgetTemporaryFile(const std::string& tempfile) {
  std::error_code ignored;
  fs::remove(SidecarPath(tempfile), ignored);
}

}  // namespace OrvoABManager
