// The update check of a project with its direct dependencies.
#include "resources/requests/CheckResUpdatesRequest.h"

#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/GetProjectDependenciesRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/request_prologue.h"

namespace OrvoABManager {

using tilehaven::Format;

tilehaven::FrameTask<> CheckResUpdatesRequest::CheckResUpdates(std::string projectName) {
  std::shared_ptr<CheckResUpdatesRequest> self = shared_from_this();  // the task keeps its request alive
  try {
    co_await OpenForProject(self, projectName);
    // The project's check asks first whether the app ships it: a probe of the app's own data,
    // asked here already so that it runs beside the server queries instead of after them.
    std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(projectName);
    std::shared_ptr<GetProjectDependenciesRequest> dependencies = AssetBundleManager::GetProjectDependencies(projectName);
    co_await dependencies;
    if (!dependencies->error().empty()) FailKeepingProgress(Format("获取依赖项目出错:{0}", dependencies->error()));
    std::vector<std::string> projects{projectName};
    for (const std::string& dependency : dependencies->dependencies()) projects.push_back(dependency);
    results.assign(projects.size(), nullptr);

    co_await builtIn;
    for (std::size_t i = 0; i < projects.size(); ++i) {
      // The project's own check asks what the dependency query has just fetched: it takes that.
      std::shared_ptr<CheckResUpdateRequest> check =
          i == 0 ? CheckResUpdateRequest::StartKnowing(projectName,
                                                       {builtIn->isHave, dependencies->fetchedVersion, dependencies->fetchedDescription})
                 : AssetBundleManager::CheckResUpdate(projects[i]);
      co_await check;
      if (!check->error().empty()) FailKeepingProgress(Format("检测{0}资源出错:{1}", projects[i], check->error()));
      results[i] = check->result;
    }
    SetIsCompleted(true);
  } catch (...) {
    FailWith(std::current_exception());
  }
}

}  // namespace OrvoABManager
