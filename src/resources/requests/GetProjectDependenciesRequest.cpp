// The direct dependencies of a project, from the server's or the local description.
#include "resources/requests/GetProjectDependenciesRequest.h"

#include <filesystem>

#include "platform/util/composite_format.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"

namespace OrvoABManager {

using tilehaven::Format;

void GetProjectDependenciesRequest::Fail(std::string error) {
  SetError(std::move(error));
  SetIsCompleted(true);
}

tilehaven::FrameTask<> GetProjectDependenciesRequest::GetProjectDependencies(std::string projectName) {
  std::shared_ptr<GetProjectDependenciesRequest> self = shared_from_this();  // the task keeps its request alive
  if (projectName.empty()) {
    co_await tilehaven::EndOfFrame{};
    Completed("项目名不能为空!");
    co_return;
  }
  std::string description;
  std::string source;
  if (AssetBundleManager::RequireProfile(projectName).updateModel == UpdateMode::UPDATE) {
    std::string why;
    auto version = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
    if (version != nullptr) co_await version;
    if (version == nullptr || !version->error().empty()) {
      Fail(Format("请求{0}版本出错!:{1}", projectName, version != nullptr ? version->error() : why));
      co_return;
    }
    auto file = StartOrExplain(
        [&] { return AssetBundleManager::GetFileFromServer(projectName, version->version, OrvoABConst::project_build_info); }, why);
    if (file != nullptr) co_await file;
    if (file == nullptr || !file->error().empty()) {
      Fail(Format("获取{0}依赖出错:{1} url:{2} ", projectName, file != nullptr ? file->error() : why,
                  file != nullptr ? file->request_url : std::string()));
      co_return;
    }
    // Dependency names from the server become project folders: a signed build verifies them first.
    if (ResourceSignature::IsEnforced()) {
      tilehaven::Result<std::string> checked = co_await CheckServerSignature(projectName, version->version, file->text, file->request_url);
      if (!checked) {
        Fail(Format("获取{0}依赖出错:{1} url:{2} ", projectName, checked.error(), file->request_url));
        co_return;
      }
    }
    description = file->text;
    source = file->request_url;
  } else {
    source = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
    std::error_code status;
    if (std::filesystem::exists(source, status)) {
      tilehaven::Result<std::string> text = tilehaven::ReadFileBytes(source);
      if (!text) {
        Fail(Format("cannot read the dependencies of project \"{0}\": {1}", projectName, text.error()));
        co_return;
      }
      description = std::move(text).value();
    }
  }
  if (!description.empty()) {
    TakeDependencies(projectName, description, source);
    if (isDone()) co_return;
  }
  SetIsCompleted(true);
}

void GetProjectDependenciesRequest::TakeDependencies(const std::string& projectName, const std::string& description,
                                                     const std::string& source) {
  tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromJson(description, source);
  if (!info) {
    Fail(Format("cannot read the dependencies of project \"{0}\": {1}", projectName, info.error()));
    return;
  }
  for (const std::string& name : info.value().dependenceProject) {
    // A dependency becomes a directory name below the data and built-in roots.
    if (!OrvoABTools::IsSafePathComponent(name)) {
      std::string error = Format(
          "the description of project \"{0}\" ({1}) names the dependency \"{2}\", which is not a safe project name: "
          "a project name is one path component, without \"/\", \"\\\" or \"..\"",
          projectName, source, name);
      tilehaven::ConsoleLog::Error(error);
      Fail(std::move(error));
      return;
    }
  }
  dependon_list.insert(dependon_list.end(), info.value().dependenceProject.begin(), info.value().dependenceProject.end());
}

}  // namespace OrvoABManager
