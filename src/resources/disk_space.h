// Free space on the device before the pipeline writes a project's files.
//
// A download or an extraction first checks that the file system of the data folder has room for
// what it is about to write plus a margin (for the description, the version file and the file
// system's own needs). Every failure for want of space carries kDiskFullText, which the start-up
// shows as its error instead of the network text; the rest of the message says how much is needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/util/result.h"
#include "resources/records/DownloadObjectInfo.h"

namespace OrvoABManager {

inline constexpr const char* kDiskFullText = "存储空间不足,请清理手机存储空间后重试!";

// The bytes to ask for when `bytes` are to be written: 1 MiB and a tenth more.
std::uint64_t WithMargin(std::uint64_t bytes);

// Fails, with kDiskFullText, when the file system holding `folder` (or its nearest existing
// parent) has less than WithMargin(bytes) - `reclaimable` free for this process. `what` names the
// operation ("the download of project Hall"). Fails without it when the space cannot be read.
tilehaven::Status RequireFreeSpace(const std::filesystem::path& folder, std::uint64_t bytes, std::uint64_t reclaimable,
                                   std::string_view what);

// The bytes still to come of a download list: what the temporary files of earlier attempts hold
// is not asked for again.
std::uint64_t BytesToCome(const std::vector<DownloadObjectInfo>& list);

// RequireFreeSpace in the project's data directory, nothing reclaimable; throws
// std::runtime_error with its error (for the FrameTasks of the pipeline).
void RequireRoom(const std::string& projectName, std::uint64_t bytes, const std::string& what);

// The bytes of the regular files below `folder` (0 when it is missing).
std::uint64_t FolderBytes(const std::filesystem::path& folder);

// True for the errors of a file system without room (ENOSPC, EDQUOT).
bool IsDiskFull(const std::error_code& code);
// True when a pipeline error was caused by a full disk: it carries kDiskFullText, or the system's
// text for ENOSPC or EDQUOT (a write that failed without a check first).
bool IsDiskFullError(std::string_view error);

}  // namespace OrvoABManager
