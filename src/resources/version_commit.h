// The version file as the commit point of a project's files.
//
// "version.txt" names the version whose files are all in place. Anything that changes a
// project's files first removes it, and writes it again only once every file is in place and
// verified: a run interrupted at any moment (a crash, a kill, a lost battery) leaves either the
// old version with its untouched files, or no version file, which makes the next check compare
// the files' content with the server's description again.
#pragma once

#include <string>
#include <string_view>

#include "platform/frame_task.h"

namespace OrvoABManager {

// Deletes the project's version file, durably (its folder is synced). Throws
// tilehaven::files::FileError on failure.
void InvalidateVersion(const std::string& projectName);

// Flushes everything written to the file system of the project's data directory to the device,
// so that the files are durable before the version file that vouches for them.
void SyncProjectFiles(const std::string& projectName);

// Writes the version file atomically (OrvoABTools::SaveVersion). A failure throws
// std::runtime_error with a text that starts "cannot record version", so that it is told apart
// from a failed download (the files are in place; only the record of them is missing), and that
// carries kDiskFullText when the disk is full.
void RecordVersion(const std::string& projectName, const std::string& version);
// Fails as RecordVersion does, for `reason` (the files it would vouch for are not on the device).
[[noreturn]] void ThrowVersionWriteError(const std::string& projectName, const std::string& version, const std::string& reason);
// True for the error text of a failed RecordVersion.
bool IsVersionWriteError(std::string_view error);

// SyncProjectFiles, then RecordVersion.
void CommitVersion(const std::string& projectName, const std::string& version);

// The commit after an archive install, whose files are on the device already: the folder holding
// the project's data directory (the switch changed it), then the version file written
// atomically, each flush running beside the frames instead of inside one. Fails as RecordVersion.
tilehaven::FrameTask<> RecordVersionAfterSwitch(std::string projectName, std::string version);

}  // namespace OrvoABManager
