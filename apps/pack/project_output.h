// Writes a planned project into the download-server layout and, if asked, the built-in one.
#pragma once

#include "pack_options.h"
#include "project_plan.h"

namespace tilehaven::pack {

struct BuildSummary {
  std::size_t bundleCount = 0;  // without the manifest bundle
  std::int64_t totalBytes = 0;  // of the files listed in the description
  std::string signedBy;         // compact public key of the signing key; empty when unsigned
};

// Everything is written into staging directories first and moved into place at the end; on
// failure (an exception) no target has changed and the staging directories are gone.
BuildSummary WriteProject(const BuildOptions& options, const ProjectPlan& plan);

}  // namespace tilehaven::pack
