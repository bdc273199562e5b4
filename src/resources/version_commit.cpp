// Removing and writing the version file around changes to a project's files.
#include "resources/version_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/disk_space.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::files::FileError;

namespace {

constexpr const char* kVersionWriteFailure = "cannot record version";

std::error_code LastError() { return {errno, std::system_category()}; }

// Runs `sync` on an open descriptor of the folder; a missing folder has nothing to sync.
template <class Sync>
void WithFolder(const fs::path& folder, const char* action, Sync sync) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw FileError("cannot open folder", folder, LastError());
  }
  int result = sync(fd);
  std::error_code code = LastError();
  ::close(fd);
  if (result != 0) throw FileError(action, folder, code);
}

}  // namespace

// Temporary files of atomic writes of the version file that a crash left behind; never read.
void RemoveStaleVersionWrites(const fs::path& folder) {
  const std::string prefix = std::string(OrvoABConst::project_version) + ".tmp.";
  std::error_code status;
  for (fs::directory_iterator entry(folder, status), end; !status && entry != end; entry.increment(status)) {
    if (entry->path().filename().string().rfind(prefix, 0) == 0) tilehaven::files::DeleteFileIfExists(entry->path());
  }
}

void InvalidateVersion(const std::string& projectName) {
  fs::path path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_version);
  RemoveStaleVersionWrites(path.parent_path());
  if (!tilehaven::files::DeleteFileIfExists(path)) return;
  WithFolder(path.parent_path(), "cannot sync folder", [](int fd) { return ::fsync(fd); });
}

void SyncProjectFiles(const std::string& projectName) {
  WithFolder(OrvoABTools::DataPath(projectName), "cannot sync the file system of", [](int fd) { return ::syncfs(fd); });
}

void RecordVersion(const std::string& projectName, const std::string& version) {
  std::error_code code;
  std::string reason;
  try {
    OrvoABTools::SaveVersion(projectName, version);
    return;
  } catch (const std::system_error& error) {
    code = error.code();
    reason = error.what();
  }
  throw std::runtime_error(tilehaven::Format("{0} {1} of project {2} (its files are in place): {3}{4}", kVersionWriteFailure, version,
                                             projectName, IsDiskFull(code) ? kDiskFullText : "", reason));
}

bool IsVersionWriteError(std::string_view error) { return error.find(kVersionWriteFailure) != std::string_view::npos; }

void CommitVersion(const std::string& projectName, const std::string& version) {
  SyncProjectFiles(projectName);
  RecordVersion(projectName, version);
}

}  // namespace OrvoABManager
