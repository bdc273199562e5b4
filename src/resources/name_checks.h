// Checks of names from servers and files before they become file names in a data directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/records/BundleInfo.h"

namespace OrvoABManager {

// A name a project's file may have in its data directory: one safe path component, and none of
// the names the manager keeps there itself ("version.txt", "{P}.zip", the staging folder
// ".unpacking", the description's signature, temporary files ending in ".tempFile").
bool IsUsableFileName(std::string_view projectName, std::string_view name);

// The first bundle name that is not usable, or none.
std::optional<std::string> FirstUnusableBundleName(std::string_view projectName, const std::vector<BundleInfo>& bundles);

// "{where} names the file "{name}", which is not a safe file name (one path component) ...".
std::string UnsafeNameError(std::string_view where, std::string_view name);

}  // namespace OrvoABManager
