// Removing what a completed bundle update left that its description no longer lists.
#pragma once

#include <string>

#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

// Deletes the files directly in the project's data directory that `description` does not list,
// except the description, its signature, the version file and the temporary files of downloads
// (an on-demand download of the project may still be running). Folders are left alone. A file
// that cannot be deleted is a warning: the project is complete either way.
void RemoveUnlistedFiles(const std::string& projectName, const ProjectBuildInfo& description);

}  // namespace OrvoABManager
