// The check that a server's description is the one of the version asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

// An older description served under a newer version's path (a replay, a stale cache) would make
// its files count as that version's for good. The error text when `description` is not the one
// of `version` (`url` names where it came from), else none.
std::optional<std::string> WrongDescriptionVersion(const ProjectBuildInfo& description, std::string_view version, std::string_view url);

}  // namespace OrvoABManager
