// Removing and writing the version file around changes to a project's files.
#include "resources/version_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/services/disk_queue.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/disk_space.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::files::FileError;

namespace {

// Both the thrown text and IsVersionWriteError use this constant, which keeps the error
// recognisable if the wording changes.
constexpr const char* kVersionWriteFailure = "cannot record version";

std::error_code LastError() { return {errno, std::system_category()}; }

// Runs `sync` on an open descriptor of the folder; a missing folder has nothing to sync.
template <class Sync>
void WithFolder(const fs::path& folder, const char* action, Sync sync) {
  // O_DIRECTORY makes the open fail for a path that is not a folder, instead of syncing whatever
  // lies there.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw FileError("cannot open folder", folder, LastError());
  }
  int result = sync(fd);
  // Taken before the close, which may overwrite errno.
  std::error_code code = LastError();
  ::close(fd);
  if (result != 0) throw FileError(action, folder, code);
}

// Version 1.2 of project Demo gives "cannot record version 1.2 of project Demo (its files are in
// place): ", then the disk-full text if the code says so, then the reason.
[[noreturn]] void VersionWriteFailed(const std::string& projectName, const std::string& version, std::error_code code,
                                     const std::string& reason) {
  throw std::runtime_error(tilehaven::Format("{0} {1} of project {2} (its files are in place): {3}{4}", kVersionWriteFailure, version,
                                             projectName, IsDiskFull(code) ? kDiskFullText : "", reason));
}

}  // namespace

// Temporary files of atomic writes of the version file that a crash left behind; never read.
void RemoveStaleVersionWrites(const fs::path& folder) {
  const std::string prefix = std::string(OrvoABConst::project_version) + ".tmp.";
  std::error_code status;
  // A folder that is missing or cannot be read sets `status`, which ends the loop without an
  // exception.
  for (fs::directory_iterator entry(folder, status), end; !status && entry != end; entry.increment(status)) {
    if (entry->path().filename().string().rfind(prefix, 0) == 0) tilehaven::files::DeleteFileIfExists(entry->path());
  }
}

void InvalidateVersion(const std::string& projectName) {
  fs::path path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_version);
  // Done before the early return below, so leftovers go even when there is no version file to
  // delete.
  RemoveStaleVersionWrites(path.parent_path());
  if (!tilehaven::files::DeleteFileIfExists(path)) return;
  // Deleting a file changes its folder's entries, so it is the folder that has to be synced for
  // the removal to survive a power loss.
  WithFolder(path.parent_path(), "cannot sync folder", [](int fd) { return ::fsync(fd); });
}

void SyncProjectFiles(const std::string& projectName) {
  // syncfs flushes the whole file system that holds the folder, so the project's files need not be
  // opened and synced one by one.
  WithFolder(OrvoABTools::DataPath(projectName), "cannot sync the file system of", [](int fd) { return ::syncfs(fd); });
}

void RecordVersion(const std::string& projectName, const std::string& version) {
  // Only std::system_error is reworded, since its code can tell a full disk; other exceptions pass
  // through unchanged.
  try {
    OrvoABTools::SaveVersion(projectName, version);
  } catch (const std::system_error& error) {
    VersionWriteFailed(projectName, version, error.code(), error.what());
  }
}

void ThrowVersionWriteError(const std::string& projectName, const std::string& version, const std::string& reason) {
  VersionWriteFailed(projectName, version, {}, reason);
}

// Searches the whole text rather than its start, so the error is still recognised after a caller
// has put words in front of it.
bool IsVersionWriteError(std::string_view error) { return error.find(kVersionWriteFailure) != std::string_view::npos; }

void CommitVersion(const std::string& projectName, const std::string& version) {
  SyncProjectFiles(projectName);
  RecordVersion(projectName, version);
}

tilehaven::FrameTask<> RecordVersionAfterSwitch(std::string projectName, std::string version) {
  const fs::path folder = OrvoABTools::DataPath(projectName);
  const fs::path path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_version);
  // Process 4242 gives `version.txt.tmp.4242.0`, which has the prefix RemoveStaleVersionWrites
  // looks for after a crash. It lies beside the version file, so the rename stays within one
  // folder.
  const fs::path temporary = path.string() + ".tmp." + std::to_string(::getpid()) + ".0";
  // Does not return, because VersionWriteFailed throws; the steps below rely on that. Callers pass
  // LastError() as an argument, so errno is read before the unlink here can change it.
  auto fail = [&](const char* action, const fs::path& at, std::error_code code) {
    ::unlink(temporary.c_str());
    VersionWriteFailed(projectName, version, code, FileError(action, at, code).what());
  };
  tilehaven::DiskQueue queue;
  if (!queue.Sync(folder.parent_path(), /*folder=*/true)) fail("cannot open folder", folder.parent_path(), LastError());
  ::unlink(temporary.c_str());
  // O_EXCL refuses a file that appeared since the unlink above, so the write starts on a new,
  // empty file.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create file", temporary, LastError());
  tilehaven::DiskQueue::File file = queue.Adopt(fd, temporary);
  queue.Write(file, 0, version);
  queue.SyncAndClose(file);
  // The rename must wait for this flush: otherwise a crash could leave the version file in place
  // without its content.
  if (!co_await tilehaven::UntilDone(queue)) fail("cannot write file", temporary, queue.failureCode());
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace file", path, LastError());
  // The rename is a change to the folder, so the folder is synced last to make the new name
  // durable.
  if (!queue.Sync(folder, /*folder=*/true)) fail("cannot open folder", folder, LastError());
  if (!co_await tilehaven::UntilDone(queue)) fail("cannot sync folder", folder, queue.failureCode());
}

}  // namespace OrvoABManager
