// GetProjectDependenciesRequest: the projects a project depends on, from its description.
//
// Made anew by every AssetBundleManager::GetProjectDependencies call. In UPDATE mode its
// FrameTask asks the server version and then the server's "project_build_info.json"; in LOCAL
// mode it reads the description in the data directory, if there is one (a project never
// extracted has no dependencies). It lists the description's direct dependencies in their
// stored order, duplicates kept. Every name must be one safe path component, since callers
// join it into paths: a description naming another kind of name fails the request with an
// error naming it. The request is marked completed without touching progress, except for an
// empty project name, which completes with "项目名不能为空!" after one end-of-frame wait.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

struct VerifiedDescription;

class GetProjectDependenciesRequest : public CustomAsyncOperation<GetProjectDependenciesRequest> {
 public:
  tilehaven::FrameTask<> GetProjectDependencies(std::string projectName);

  // A copy of the list.
  std::vector<std::string> dependencies() const { return dependon_list; }

  std::vector<std::string> dependon_list;

  // In UPDATE mode, the server's answers the query used: a check of the same project that follows
  // at once (CheckResUpdates) takes them instead of asking the server again.
  std::string fetchedVersion;
  std::shared_ptr<const VerifiedDescription> fetchedDescription;

 private:
  // The local description's bytes, or none when there is none; fails the request when it cannot be read.
  std::string LocalDescription(const std::string& projectName, const std::string& path);
  // Lists the description's dependencies; fails the request when it does not parse or names an unsafe one.
  // A server's description must be the one of `expectedVersion`.
  ProjectBuildInfo TakeDependencies(const std::string& projectName, const std::string& description, const std::string& source,
                                    const std::optional<std::string>& expectedVersion);
};

}  // namespace OrvoABManager
