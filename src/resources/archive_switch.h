// The folders of an archive install beside a project's data directory, and the switch between them.
//
// An archive is unpacked into "{DataPath}.unpacking", a sibling of the project's data directory,
// and once every file there is verified the two folders are exchanged in one rename
// (renameat2 RENAME_EXCHANGE): the project is at every moment either all old or all new. The
// old files then sit in the staging folder and are removed. A file system without the exchange
// gets two renames through "{DataPath}.previous"; a stop between them leaves no project folder,
// which the next check treats as a project to download.
#pragma once

#include <string>

#include "platform/frame_task.h"
#include "platform/util/result.h"

namespace OrvoABManager {

std::string ArchiveStagingPath(const std::string& projectName);

// Exchanges the staging folder with the project's data directory (created empty when missing).
tilehaven::Status SwitchToStaging(const std::string& projectName);

// Removes what archive installs leave when stopped: the staging and previous folders, "{P}.zip"
// and, unless `keepDownload`, the partial "{P}.zip.tempFile". Nothing is removed while an update
// of the project runs (it may own them), except by that update itself (`fromUpdate`).
void RemoveArchiveLeftovers(const std::string& projectName, bool keepDownload, bool fromUpdate);

// Removes a folder a few files per frame, within the install's slice of a frame. The files go
// through a disk queue, so that freeing a large file's blocks waits beside the frames; where the
// queue would block, a large file is shrunk a step per slice first.
tilehaven::FrameTask<> RemoveFolderInSlices(std::string folder);

}  // namespace OrvoABManager
