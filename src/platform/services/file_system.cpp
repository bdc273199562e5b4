// Whole-file helpers over POSIX descriptors, so that every failure carries the real errno.
#include "platform/services/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace tilehaven::files {
namespace {

namespace fs = std::filesystem;

// Call it straight after the failing call, before anything else can overwrite errno.
std::error_code LastError() { return {errno, std::system_category()}; }

// Gives the first half of the message, such as: cannot read file "a.txt". std::system_error adds
// the reason from the error code.
std::string Describe(std::string_view action, const fs::path& path) {
  std::string text(action);
  text += " \"";
  text += path.string();
  text += '"';
  return text;
}

// Closes on destruction; Close() reports the error a close can carry (a delayed write failure).
class Descriptor {
 public:
  // Takes ownership of the descriptor; a negative one is never closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // With copying deleted there is no move either. Functions can still return a Descriptor because
  // they return a freshly built temporary, which C++17 constructs directly in the caller.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // The member becomes -1 before the result is known, so the destructor cannot close the same
  // number a second time, even when this close reports an error.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// The mode matters only together with O_CREAT, and the process's umask is taken off it.
Descriptor OpenOrThrow(const fs::path& path, int flags, std::string_view action, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError(action, path, LastError());
  return Descriptor(fd);
}

// Reads until end of file rather than trusting the size: files under /proc report 0.
void ReadInto(const fs::path& path, std::string& out) {
  Descriptor file = OpenOrThrow(path, O_RDONLY, "cannot open file for reading");
  struct stat info {};
  // Only a hint that saves reallocations: a failed fstat or a size of 0 changes nothing in what is
  // read.
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw FileError("cannot read file", path, LastError());
    if (count == 0) break;
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

// A write may take fewer bytes than offered, so the cursor advances by what was accepted and the
// rest is offered again. With size 0 nothing is written and data is not touched.
void WriteAllOrThrow(int fd, const fs::path& path, const void* data, std::size_t size) {
  const char* cursor = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t count = ::write(fd, cursor, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw FileError("cannot write file", path, LastError());
    cursor += count;
    size -= static_cast<std::size_t>(count);
  }
}

// O_TRUNC empties an existing file at once, so a failure further on leaves it short. ReplaceWhole
// is the one that keeps the old content until the new is complete.
void WriteWhole(const fs::path& path, const void* data, std::size_t size) {
  Descriptor file = OpenOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot open file for writing");
  WriteAllOrThrow(file.get(), path, data, size);
  // Closed explicitly, because the destructor would drop the error.
  if (file.Close() != 0) throw FileError("cannot write file", path, LastError());
}

// ---- atomic replacement ----

// Created with 0666 like any new file, so the process's umask applies without reading it.
// O_EXCL makes the name ours; one left by a crashed process of the same pid is stepped over.
Descriptor CreateTemporaryBeside(const fs::path& target, std::string& temporaryPath) {
  for (int attempt = 0;; ++attempt) {
    // For process 4242 the first name for a.txt is a.txt.tmp.4242.0. It lies in the target's own
    // folder because a rename cannot cross file systems.
    temporaryPath = target.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return Descriptor(fd);
    // A taken name or an interruption moves on to the next number; other errors throw at once.
    // Numbers 0 to 100 are tried, 101 names in all.
    if ((errno != EEXIST && errno != EINTR) || attempt >= 100) {
      throw FileError("cannot create a temporary file beside", target, LastError());
    }
  }
}

// A replaced file keeps its permissions.
void KeepPermissions(int fd, const fs::path& target, const std::string& temporaryPath) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return;  // a new file
  // The mask drops the file type bits: 0100644 becomes 0644. Unlike the mode given to open, fchmod
  // is not reduced by the umask.
  if (::fchmod(fd, info.st_mode & 07777) != 0) {
    throw FileError("cannot set the permissions of", temporaryPath, LastError());
  }
}

// A rename changes the folder's entries, not the file, so the folder needs its own flush before
// the new name is sure to survive a power loss.
void SyncFolder(const fs::path& folder) {
  Descriptor directory = OpenOrThrow(folder, O_RDONLY | O_DIRECTORY, "cannot open folder");
  // Some file systems cannot sync a folder (EINVAL); the rename itself is still atomic there.
  if (::fsync(directory.get()) != 0 && errno != EINVAL) throw FileError("cannot flush folder", folder, LastError());
}

// Removes the temporary file unless the rename consumed it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  // An empty path means there is nothing left to remove, which is the state Release sets.
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Readers of the target see either the old content or the whole new one. An exception before the
// rename leaves the target as it was, and the temporary file is removed on the way out.
void ReplaceWhole(const fs::path& target, const void* data, std::size_t size) {
  // A bare name such as a.txt has an empty parent, which cannot be opened as a folder.
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temporaryPath;
  Descriptor file = CreateTemporaryBeside(target, temporaryPath);
  TemporaryFile temporary(temporaryPath);

  WriteAllOrThrow(file.get(), temporary.path(), data, size);
  KeepPermissions(file.get(), target, temporary.path());
  // This must come before the rename: otherwise a crash could leave the target's name on data that
  // never reached the disk.
  if (::fsync(file.get()) != 0) throw FileError("cannot flush file", temporary.path(), LastError());
  if (file.Close() != 0) throw FileError("cannot write file", temporary.path(), LastError());
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    throw FileError("cannot replace file", target, LastError());
  }
  // The rename has used the temporary name up. From here on an exception from SyncFolder means the
  // target is already replaced but its durability is not confirmed.
  temporary.Release();
  SyncFolder(folder);
}

}  // namespace

FileError::FileError(std::string_view action, const fs::path& path, std::error_code code)
    : std::system_error(code, Describe(action, path)), path_(path) {}

// Returns the bytes unchanged, including a leading byte order mark, which ReadText removes.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::string content;
  ReadInto(path, content);
  return {content.begin(), content.end()};
}

std::string ReadText(const fs::path& path) {
  std::string content;
  ReadInto(path, content);
  // Strips a UTF-8 byte order mark, at the very start only: a 5-byte file made of the mark and
  // "hi" yields 2 bytes.
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  return content;
}

void WriteText(const fs::path& path, std::string_view text) { WriteWhole(path, text.data(), text.size()); }

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) { WriteWhole(path, bytes.data(), bytes.size()); }

void WriteAtomically(const fs::path& path, std::string_view text) { ReplaceWhole(path, text.data(), text.size()); }

void WriteAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) { ReplaceWhole(path, bytes.data(), bytes.size()); }

void CreateNewFile(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  Descriptor file =
      OpenOrThrow(path, O_WRONLY | O_CREAT | O_EXCL, "cannot create file", static_cast<mode_t>(permissions & fs::perms::mask));
  // The open stays outside the try on purpose: if the name already exists it throws there, and the
  // cleanup below never deletes somebody else's file. Past this point the file is ours to remove.
  try {
    WriteAllOrThrow(file.get(), path, bytes.data(), bytes.size());
    if (::fsync(file.get()) != 0) throw FileError("cannot flush file", path, LastError());
    if (file.Close() != 0) throw FileError("cannot write file", path, LastError());
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

void EnsureDirectory(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) throw FileError("cannot create folder", path, error);
  // create_directories accepts an existing file at the last step on some library versions.
  if (!fs::is_directory(path, error)) {
    // When the path exists but is not a folder, is_directory reports no error, so file_exists is
    // supplied as the reason.
    throw FileError("cannot create folder", path, error ? error : std::make_error_code(std::errc::file_exists));
  }
}

std::uintmax_t FileLength(const fs::path& path) {
  std::error_code error;
  std::uintmax_t length = fs::file_size(path, error);
  if (error) throw FileError("cannot get the length of file", path, error);
  return length;
}

bool DeleteFileIfExists(const fs::path& path) {
  std::error_code error;
  // Looks at a link itself, not at what it points to, so a dangling link still counts as existing
  // and the link is what gets deleted.
  fs::file_status status = fs::symlink_status(path, error);
  // Tested before the error, which may be set for a missing file too.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) throw FileError("cannot delete file", path, error);
  if (status.type() == fs::file_type::directory) {
    throw FileError("cannot delete file", path, std::make_error_code(std::errc::is_a_directory));
  }
  if (::unlink(path.c_str()) != 0) {
    // The file disappeared between the check and the unlink, which counts as not having existed.
    if (errno == ENOENT) return false;
    throw FileError("cannot delete file", path, LastError());
  }
  return true;
}

std::vector<fs::path> ListFiles(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> files;
  // Lists this folder only, without descending. A failed step sets the error and ends the loop,
  // and the check below then throws instead of returning a partial list.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code typeError;  // an entry that vanished meanwhile is simply not listed
    if (entry->is_regular_file(typeError)) files.push_back(entry->path());
  }
  if (error) throw FileError("cannot list folder", folder, error);
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tilehaven::files

namespace tilehaven {

// Turns a FileError into a failed Result carrying its message. Other exceptions, such as running
// out of memory, still pass through to the caller.
Result<std::string> ReadFileBytes(const std::filesystem::path& path) {
  try {
    std::vector<std::uint8_t> bytes = files::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  } catch (const files::FileError& error) {
    return Result<std::string>::Failure(error.what());
  }
}

}  // namespace tilehaven
