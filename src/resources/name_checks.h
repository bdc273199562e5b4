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

// Every request that takes a project name starts here: the name becomes a folder of the data
// directory, so anything but one safe path component ("../evil") is refused before any file is
// touched. Throws std::runtime_error with UnsafeProjectNameError's text.
void RequireSafeProjectName(std::string_view projectName);
// "refusing the project name "{name}": it is not one safe folder name ...".
std::string UnsafeProjectNameError(std::string_view projectName);

// A version text that can be one path component of a URL as it is: a safe path component
// without white space or the characters URLs give a meaning ('?', '#', '%').
bool IsUsableVersion(std::string_view version);
std::string UnusableVersionError(std::string_view projectName, std::string_view version);

}  // namespace OrvoABManager
