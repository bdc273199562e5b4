// Refusing downgrades: a signed build takes no description older than the installed one.
//
// Every build the publisher signs carries a larger `sequence` than the one before. A server (or
// anyone between it and the device) that offers a validly signed but older description, say
// version 1 when version 2 is installed, would otherwise take the project back to it. The
// installed description is the one in the data directory; one without a number counts as 0.
// For a rollback the publisher means, either the older build is signed anew with a higher number,
// or the app allows downgrades (app setting "allow_resource_downgrade").
#pragma once

#include <string>

#include "platform/util/result.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

class DescriptionOrder {
 public:
  // Off by default; the process reset turns it off again.
  static void SetDowngradeAllowed(bool allowed);
  static bool downgradeAllowed();
};

// Fails, naming both versions and numbers, when `offered` (from `source`) has a lower sequence
// than the installed description of the project and downgrades are not allowed.
tilehaven::Status CheckNotOlderThanInstalled(const std::string& projectName, const ProjectBuildInfo& offered, const std::string& source);

}  // namespace OrvoABManager
