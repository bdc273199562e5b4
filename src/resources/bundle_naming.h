// Bundle ids and bundle file names, shared by the packer and the loaders so that both agree.
#pragma once

#include <string>
#include <string_view>

namespace OrvoABManager {

// "{project}_{bundle}" in lower case. Only ASCII letters change case, so the id never depends
// on a locale.
std::string BundleId(std::string_view projectName, std::string_view bundleName);
// The bundle id followed by the project's suffix (empty, or ".ab" and the like).
std::string BundleFileName(std::string_view bundleId, std::string_view suffix);
// The file name without its last extension: dependency names in the manifest are turned back
// into bundle ids this way, which is why bundle ids hold no '.'.
std::string WithoutLastExtension(std::string_view fileName);
// ASCII lower case.
std::string ToLowerAscii(std::string_view text);

}  // namespace OrvoABManager
