// Installing a downloaded project archive into the project's data directory, verified and whole.
//
// The archive is unpacked into a staging folder beside the data directory (archive_switch.h),
// never over the project's files, entry by entry as a stream, a slice of work per frame
// (archive_limits.h) and more in the frame loop's wait for the next frame (platform/idle_work.h);
// the files are created, written and flushed through a disk queue
// (platform/services/disk_queue.h). First its "project_build_info.json" is read: in a build that
// checks resource signatures, "project_build_info.json.sig" must verify its exact bytes before
// anything in it is looked at; it must be of the expected version and list only usable names,
// once each. Then every entry is written: a listed file may hold at most its listed size and must
// end with its listed MD5; the entries the description does not list may hold
// `ArchiveMaxUnlistedSize()` bytes together, and one whose name is not a usable flat file name is
// skipped with a warning.
// Every listed file must have been in the archive. Only then, with the staged files and folder
// on the device, is the staging folder exchanged with the data directory in one step, and the
// old files are removed. The version file is not
// written here: that is the caller's commit, after this task.
#pragma once

#include <functional>
#include <string>

#include "platform/frame_task.h"
#include "platform/util/result.h"

namespace OrvoABManager {

struct ArchiveInstall {
  std::string projectName;
  std::string archivePath;
  std::string expectedVersion;
  std::string archiveUrl;                 // named in a refused signature
  std::function<void(float)> onProgress;  // the fraction of the entries' bytes written
};

// Completes with a text that says what was wrong (an unreadable archive, a missing description,
// a file too large or with another digest, naming it). On failure, and when the task is
// stopped before the switch, the project's files are as they were and the staging folder is gone.
tilehaven::FrameTask<tilehaven::Status> InstallProjectArchive(ArchiveInstall install);

}  // namespace OrvoABManager
