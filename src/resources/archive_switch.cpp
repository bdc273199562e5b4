// Staging folders of archive installs: the exchange, the leftovers and their removal.
#include "resources/archive_switch.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/services/console_log.h"
#include "platform/services/disk_queue.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABTools.h"
#include "resources/archive_limits.h"
#include "resources/requests/DownloadFileRequest.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;
using tilehaven::Status;

namespace {

std::string PreviousPath(const std::string& projectName) { return OrvoABTools::DataPath(projectName) + ".previous"; }

bool UpdateRuns(const std::string& projectName) {
  return AssetBundleManager::async_cache.contains(Format("UpdateOrDownloadResRequest:{0}", projectName));
}

Status RenameFailure(const std::string& from, const std::string& to, int code) {
  return Status::Failure(Format("cannot move {0} to {1}: {2}", from, to, std::strerror(code)));
}

// Without the exchange: the old folder aside, the new one in, in two steps.
Status SwitchInTwoRenames(const std::string& staging, const std::string& target, const std::string& previous) {
  std::error_code ignored;
  fs::remove_all(previous, ignored);
  if (::rename(target.c_str(), previous.c_str()) != 0) return RenameFailure(target, previous, errno);
  if (::rename(staging.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::rename(previous.c_str(), target.c_str());  // the old project back where it was
    return RenameFailure(staging, target, code);
  }
  // The old files go where the exchange would have put them.
  if (::rename(previous.c_str(), staging.c_str()) != 0) fs::remove_all(previous, ignored);
  return Status::Ok();
}

}  // namespace

std::string ArchiveStagingPath(const std::string& projectName) { return OrvoABTools::DataPath(projectName) + ".unpacking"; }

Status SwitchToStaging(const std::string& projectName) {
  std::string staging = ArchiveStagingPath(projectName);
  std::string target = OrvoABTools::DataPath(projectName);
  std::error_code status;
  fs::create_directories(target, status);
  if (status) return Status::Failure(Format("cannot create {0}: {1}", target, status.message()));
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return Status::Ok();
  if (errno != EINVAL && errno != ENOSYS && errno != EXDEV) return RenameFailure(staging, target, errno);
  return SwitchInTwoRenames(staging, target, PreviousPath(projectName));
}

void RemoveArchiveLeftovers(const std::string& projectName, bool keepDownload, bool fromUpdate) {
  if (!fromUpdate && UpdateRuns(projectName)) return;
  std::error_code ignored;
  fs::remove_all(ArchiveStagingPath(projectName), ignored);
  fs::remove_all(PreviousPath(projectName), ignored);
  // Earlier builds staged inside the project's folder.
  fs::remove_all(OrvoABTools::LocalResPath(projectName, ".unpacking"), ignored);
  std::string archive = OrvoABTools::LocalResPath(projectName, projectName + ".zip");
  fs::remove(archive, ignored);
  if (!keepDownload) fs::remove(archive + DownloadFileRequest::tempSuffix, ignored);
}

tilehaven::FrameTask<> RemoveFolderInSlices(std::string folder) {
  std::error_code status;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator entry(folder, status), end; !status && entry != end; entry.increment(status)) {
    if (!entry->is_directory(status)) files.push_back(entry->path());
  }
  tilehaven::DiskQueue queue;
  // At least one step per frame, more while the slice lasts.
  auto deadline = std::chrono::steady_clock::now() + ArchiveInstallSlice();
  bool stepped = false;
  auto step = [&]() -> bool {
    bool due = stepped && std::chrono::steady_clock::now() >= deadline;
    stepped = !due;
    return !due;
  };
  auto nextFrame = [&] { deadline = std::chrono::steady_clock::now() + ArchiveInstallSlice(); };
  for (const fs::path& file : files) {
    while (!queue.hasRoom() || !step()) {
      co_await tilehaven::NextFrame{};
      nextFrame();
    }
    if (!queue.queued()) {
      // Unlinking a large file frees all its blocks at once (tens of milliseconds for a 200 MiB
      // archive); shrinking it first spreads that over the frames.
      constexpr std::uintmax_t kShrinkStep = 4u * 1024 * 1024;
      for (std::uintmax_t size = fs::is_regular_file(fs::symlink_status(file, status)) ? fs::file_size(file, status) : 0;
           !status && size > kShrinkStep; size -= kShrinkStep) {
        while (!step()) {
          co_await tilehaven::NextFrame{};
          nextFrame();
        }
        fs::resize_file(file, size - kShrinkStep, status);
      }
    }
    queue.Remove(file);
  }
  tilehaven::Status removed = co_await tilehaven::UntilDone(queue);
  // Then the folders, deepest first.
  status.clear();
  std::vector<fs::path> folders;
  for (fs::recursive_directory_iterator entry(folder, status), end; !status && entry != end; entry.increment(status)) {
    if (entry->is_directory(status)) folders.push_back(entry->path());
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  folders.push_back(folder);
  for (const fs::path& empty : folders) queue.Remove(empty, /*folder=*/true);
  if (Status gone = co_await tilehaven::UntilDone(queue); removed && !gone) removed = gone;
  status.clear();
  if (fs::exists(folder, status)) fs::remove_all(folder, status);
  if (!removed || status) {
    tilehaven::ConsoleLog::Warning(
        Format("cannot remove the old files of a project in {0}: {1}", folder, !removed ? removed.error() : status.message()));
  }
}

}  // namespace OrvoABManager
