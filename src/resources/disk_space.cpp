// Checking free space with statvfs.
#include "resources/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/util/composite_format.h"
#include "resources/OrvoABTools.h"
#include "resources/byte_texts.h"
#include "resources/requests/DownloadFileRequest.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;
using tilehaven::Status;

namespace {

// Adds up how many bytes a write still needs, compares them plus a margin with what statvfs
// reports, and recognises errors that came from a full disk. RequireFreeSpace does the check, and
// RequireRoom turns its failed Status into an exception. Its shortage message starts with
// kDiskFullText, which IsDiskFullError searches for, so both must keep using that constant. A
// passed check reserves nothing: other writers can still use the room up before the write happens.
constexpr std::uint64_t kMarginBytes = 1024 * 1024;

// statvfs needs a path that exists, and the target folder may not have been created yet. The root
// is its own parent, which ends the loop; a relative path can run out to empty and becomes ".".
fs::path NearestExisting(fs::path folder) {
  std::error_code status;
  while (!folder.empty() && !fs::exists(folder, status) && folder != folder.parent_path()) folder = folder.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string Size(std::uint64_t bytes) { return ByteSizeText(static_cast<std::int64_t>(bytes)); }

}  // namespace

// For 10 MiB this gives 10 + 1 + 1 = 12 MiB; for 0 bytes it is still 1 MiB.
std::uint64_t WithMargin(std::uint64_t bytes) { return bytes + bytes / 10 + kMarginBytes; }

Status RequireFreeSpace(const fs::path& folder, std::uint64_t bytes, std::uint64_t reclaimable, std::string_view what) {
  fs::path existing = NearestExisting(folder);
  struct statvfs info {};
  if (::statvfs(existing.c_str(), &info) != 0) {
    return Status::Failure(Format("cannot read the free space of \"{0}\": {1}", existing.string(), std::strerror(errno)));
  }
  // f_bavail: the blocks an unprivileged writer may still use.
  std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  std::uint64_t needed = WithMargin(bytes);
  if (free + reclaimable >= needed) return Status::Ok();
  // Getting here means needed > free + reclaimable, so the unsigned needed - reclaimable cannot
  // wrap.
  return Status::Failure(Format("{0}{1} needs {2} in \"{3}\" ({4} and a margin{5}), but only {6} is free", kDiskFullText, what,
                                Size(needed - reclaimable), folder.string(), Size(bytes),
                                reclaimable > 0 ? Format(", less {0} of files it replaces", Size(reclaimable)) : std::string(),
                                Size(free)));
}

std::uint64_t BytesToCome(const std::vector<DownloadObjectInfo>& list) {
  std::uint64_t bytes = 0;
  for (const DownloadObjectInfo& file : list) {
    std::error_code status;
    std::uintmax_t kept = fs::file_size(file.localfile + DownloadFileRequest::tempSuffix, status);
    // On failure file_size returns the largest uintmax_t, which would make a file not yet started
    // count as complete.
    if (status) kept = 0;
    // A length of 1000 with 400 kept adds 600. An unknown length, or a temporary file already as
    // long as the listed one, adds nothing, and the test keeps the subtraction from wrapping.
    if (file.length > 0 && static_cast<std::uintmax_t>(file.length) > kept) bytes += static_cast<std::uint64_t>(file.length) - kept;
  }
  return bytes;
}

void RequireRoom(const std::string& projectName, std::uint64_t bytes, const std::string& what) {
  Status room = RequireFreeSpace(OrvoABTools::DataPath(projectName), bytes, 0, what);
  if (!room) throw std::runtime_error(room.error());
}

std::uint64_t FolderBytes(const fs::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code status;
  // A directory error ends the walk without throwing, and the sum so far is returned.
  for (fs::recursive_directory_iterator entry(folder, status), end; !status && entry != end; entry.increment(status)) {
    std::error_code sizeStatus;
    if (entry->is_regular_file(sizeStatus)) {
      std::uintmax_t size = entry->file_size(sizeStatus);
      if (!sizeStatus) bytes += size;
    }
  }
  return bytes;
}

bool IsDiskFull(const std::error_code& code) {
  // std::errc has no value for EDQUOT, so its raw number is compared, which means something only
  // in the system category.
  return code == std::errc::no_space_on_device || (code.category() == std::system_category() && code.value() == EDQUOT);
}

bool IsDiskFullError(std::string_view error) {
  // A write that failed without a check first says so in the system's words.
  for (const char* text :
       {kDiskFullText, static_cast<const char*>(std::strerror(ENOSPC)), static_cast<const char*>(std::strerror(EDQUOT))}) {
    if (error.find(text) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace OrvoABManager
