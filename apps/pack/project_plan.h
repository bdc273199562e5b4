// What a build will write, decided and checked in memory before anything touches the disk.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack_options.h"
#include "platform/bundle/bundle_manifest.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/util/signature.h"
#include "project_source.h"
#include "resources/records/ProjectBuildInfo.h"

namespace tilehaven::pack {

struct PlannedBundle {
  std::string fileName;  // bundle id + suffix
  BundleWriter writer;
};

struct ProjectPlan {
  std::vector<PlannedBundle> bundles;  // in byte order of the file names
  std::string manifestFileName;        // the platform directory name
  BundleWriter manifest;
  // Everything but the bundle sizes and digests, which come from the files written.
  OrvoABManager::ProjectBuildInfo description;
  // With --sign: signs each description written (not set by PlanProject).
  std::optional<SigningKey> signingKey;
};

// Throws InputError for an unusable project, version, platform or suffix, two bundles with one
// id, a file name that collides with a fixed one, a dependency on an unknown bundle, a
// dependency cycle, or a bad project dependency.
ProjectPlan PlanProject(const BuildOptions& options, const ProjectSource& source);

}  // namespace tilehaven::pack
