// Installing a downloaded project archive into the project's data directory, verified.
//
// The archive is unpacked into a staging folder inside the data directory (".unpacking"), never
// over the project's files. The description it carries ("project_build_info.json") must be of
// the expected version and list only safe file names, and every file it lists must be in the
// archive with the listed MD5. A build that checks resource signatures also requires the
// archive's "project_build_info.json.sig" to verify the description's exact bytes before anything
// in it is looked at. Only then are the files moved into place, one rename each, the
// description first (its signature, when the archive has one, just before it; a stale one is
// removed otherwise). The staging folder is removed whatever happens. The version file is not
// written here: that is the caller's commit.
#pragma once

#include <string>

#include "platform/util/result.h"

namespace OrvoABManager {

// Fails with a text that says what was wrong (an unreadable archive, a missing description, a
// file whose digest differs, naming it; a refused signature names the project and `archiveUrl`).
// Files already in the data directory are changed only when everything was verified.
tilehaven::Status InstallProjectArchive(const std::string& projectName, const std::string& archivePath, const std::string& expectedVersion,
                                        const std::string& archiveUrl);

// The staging folder of a project's archive.
std::string ArchiveStagingPath(const std::string& projectName);

}  // namespace OrvoABManager
