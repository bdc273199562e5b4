// What a temporary download file belongs to: an extended attribute of the file, or a sidecar.
#include "resources/temporary_file_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/services/file_system.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::files::FileError;

namespace {

constexpr const char* kOwnerAttribute = "user.tilehaven.owner";
// Longer than any description of an owner we write: a longer value is someone else's.
constexpr std::size_t kOwnerBytesMax = 8192;
constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;

std::error_code LastError() { return {errno, std::generic_category()}; }

// Three lines: length, MD5 (possibly empty), URL.
std::string Describe(const TemporaryFileOwner& owner) { return std::to_string(owner.length) + "\n" + owner.md5 + "\n" + owner.url + "\n"; }

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

struct Recorded {
  std::optional<std::string> owner;  // none: no record (a file of a build that recorded nothing)
  bool sidecar = false;
};

// What the open temporary file says it belongs to: its attribute, else its sidecar.
Recorded RecordedOwner(int fd, const std::string& tempfile) {
  std::string value(kOwnerBytesMax, '\0');
  ssize_t length = ::fgetxattr(fd, kOwnerAttribute, value.data(), value.size());
  if (length >= 0) {
    value.resize(static_cast<std::size_t>(length));
    return {value, false};
  }
  // ERANGE: too long to be ours, so another owner's.
  if (errno == ERANGE) return {std::string(), false};
  std::error_code status;
  const std::string sidecar = SidecarPath(tempfile);
  if (!fs::exists(sidecar, status)) return {};
  tilehaven::Result<std::string> recorded = tilehaven::ReadFileBytes(sidecar);
  // A sidecar cut short by a crash names nobody.
  return {recorded ? recorded.value() : std::string(), true};
}

// Records `described` on the open temporary file; where the file system keeps no extended
// attributes, in the sidecar. True when the record is the sidecar.
bool Record(int fd, const std::string& tempfile, const std::string& described) {
  if (::fsetxattr(fd, kOwnerAttribute, described.data(), described.size(), 0) == 0) return false;
  int error = errno;
  if (!Unsupported(error)) throw FileError("cannot record the download of", tempfile, std::error_code(error, std::generic_category()));
  tilehaven::files::WriteText(SidecarPath(tempfile), described);
  return true;
}

// A new temporary file, its folder made when missing; -1 with errno EEXIST when there is one.
int CreateNew(const std::string& tempfile) {
  int fd = ::open(tempfile.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
  if (fd >= 0 || errno != ENOENT) return fd;
  fs::path file(tempfile);
  if (file.has_parent_path()) tilehaven::files::EnsureDirectory(file.parent_path());
  return ::open(tempfile.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
}

}  // namespace

ClaimedTemporaryFile::~ClaimedTemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

ClaimedTemporaryFile::ClaimedTemporaryFile(ClaimedTemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), length_(other.length_), sidecar_(other.sidecar_) {}

ClaimedTemporaryFile& ClaimedTemporaryFile::operator=(ClaimedTemporaryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    length_ = other.length_;
    sidecar_ = other.sidecar_;
  }
  return *this;
}

int ClaimedTemporaryFile::Release() { return std::exchange(fd_, -1); }

std::string SidecarPath(const std::string& tempfile) { return tempfile + temporary_file_sidecar_suffix; }

ClaimedTemporaryFile OpenTemporaryFile(const std::string& tempfile, const TemporaryFileOwner& owner) {
  const std::string described = Describe(owner);
  // A file removed between the two opens is created on the next turn.
  for (int turn = 0;; ++turn) {
    int created = CreateNew(tempfile);
    if (created >= 0) {
      ClaimedTemporaryFile file(created, 0, false);
      bool sidecar = Record(created, tempfile, described);
      return ClaimedTemporaryFile(file.Release(), 0, sidecar);
    }
    if (errno != EEXIST) throw FileError("cannot create file", tempfile, LastError());
    int fd = ::open(tempfile.c_str(), kAppend);
    if (fd < 0 && errno == ENOENT && turn == 0) continue;
    if (fd < 0) throw FileError("cannot open file for appending", tempfile, LastError());
    ClaimedTemporaryFile file(fd, 0, false);
    Recorded recorded = RecordedOwner(fd, tempfile);
    bool sidecar = recorded.sidecar;
    if (recorded.owner != described) {
      if (recorded.owner) {
        // Another description's bytes: start the file over.
        if (::ftruncate(fd, 0) != 0) throw FileError("cannot empty file", tempfile, LastError());
        std::error_code ignored;
        fs::remove(SidecarPath(tempfile), ignored);
      }
      sidecar = Record(fd, tempfile, described);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw FileError("cannot read the length of file", tempfile, LastError());
    return ClaimedTemporaryFile(file.Release(), status.st_size, sidecar);
  }
}

void ForgetTemporaryFile(const std::string& tempfile) {
  std::error_code ignored;
  fs::remove(SidecarPath(tempfile), ignored);
}

}  // namespace OrvoABManager
