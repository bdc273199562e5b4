// The direct dependencies of a project, from the server's or the local description.
#include "resources/requests/GetProjectDependenciesRequest.h"

#include <filesystem>
#include <optional>

#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "platform/util/message_excerpt.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/description_version.h"
#include "resources/name_checks.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/request_prologue.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"

namespace OrvoABManager {

using tilehaven::Format;

namespace {

// Turns a project's description into a list of dependency names. In UPDATE mode the version is
// asked first, because the address of the description is built from it; then the file is fetched
// and, where signatures are enforced, checked before it is parsed. Otherwise the local file is
// read. Both ways meet in TakeDependencies, which fills dependon_list only after every name has
// passed. A failure at any step leaves the normal path and ends in the RequestEnded handler, so
// later steps rely on the earlier ones having worked.
std::string ServerDescriptionError(const std::string& projectName, const std::string& error, const std::string& url) {
  return Format("获取{0}依赖出错:{1} url:{2} ", projectName, error, url);
}

}  // namespace

tilehaven::FrameTask<> GetProjectDependenciesRequest::GetProjectDependencies(std::string projectName) {
  std::shared_ptr<GetProjectDependenciesRequest> self = shared_from_this();  // the task keeps its request alive
  try {
    co_await RequireProjectName(self, projectName);
    // The name goes into the local path and the download address, so one such as "a/b" is refused
    // before either is built.
    if (!OrvoABTools::IsSafePathComponent(projectName)) FailKeepingProgress(UnsafeProjectNameError(projectName));
    std::string description;
    std::string source;
    std::optional<std::string> expectedVersion;  // the server's: its description must be that version's
    std::optional<VerifiedDescription> fetched;  // from the server
    if (AssetBundleManager::RequireProfile(projectName).updateModel == UpdateMode::UPDATE) {
      std::string why;
      // When no request could be started, version is null and why holds the reason. That is why
      // null is tested before the wait and again before error() is read.
      auto version = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
      if (version != nullptr) co_await version;
      if (version == nullptr || !version->error().empty()) {
        FailKeepingProgress(Format("请求{0}版本出错!:{1}", projectName, version != nullptr ? version->error() : why));
      }
      // This must follow the check above: the file is asked for under the version just received.
      auto file = StartOrExplain(
          [&] { return AssetBundleManager::GetFileFromServer(projectName, version->version, OrvoABConst::project_build_info); }, why);
      if (file != nullptr) co_await file;
      if (file == nullptr || !file->error().empty()) {
        // Without a request there is no address to report, so the url part of the message is left
        // empty.
        FailKeepingProgress(ServerDescriptionError(projectName, file != nullptr ? file->error() : why,
                                                   file != nullptr ? file->request_url : std::string()));
      }
      // Dependency names from the server become project folders: a signed build verifies them first.
      std::string signature;
      // Where signatures are not enforced, signature stays empty and is stored that way in
      // fetched.
      if (ResourceSignature::IsEnforced()) {
        tilehaven::Result<std::string> checked =
            co_await CheckServerSignature(projectName, version->version, file->text, file->request_url);
        if (!checked) FailKeepingProgress(ServerDescriptionError(projectName, checked.error(), file->request_url));
        signature = checked.value();
      }
      description = file->text;
      source = file->request_url;
      // Having a value here makes TakeDependencies compare versions. In LOCAL mode it stays unset
      // and no comparison takes place.
      expectedVersion = version->version;
      fetchedVersion = version->version;
      // Held back in a local until the text has been parsed, because info is filled in only then.
      fetched = VerifiedDescription{file->text, std::move(signature), {}, file->request_url};
    } else {
      source = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
      description = LocalDescription(projectName, source);
    }
    // An empty description means there is nothing to parse: the request completes without an error
    // and with an empty list, as for a project that has no local description.
    if (!description.empty()) {
      ProjectBuildInfo info = TakeDependencies(projectName, description, source, expectedVersion);
      if (fetched) {
        fetched->info = std::move(info);
        // Published only after TakeDependencies has returned, so a non-null fetchedDescription has
        // passed the version and name checks.
        fetchedDescription = std::make_shared<const VerifiedDescription>(std::move(*fetched));
      }
    }
    SetIsCompleted(true);
  } catch (const RequestEnded&) {
    // Ended where the failure was found; anything else is misuse and goes on up.
  }
}

std::string GetProjectDependenciesRequest::LocalDescription(const std::string& projectName, const std::string& path) {
  std::error_code status;
  // With the error code passed in, a lookup that fails gives false instead of throwing, so it
  // counts as no description. Only a file that was found but cannot be read fails the request.
  if (!std::filesystem::exists(path, status)) return {};
  tilehaven::Result<std::string> text = tilehaven::ReadFileBytes(path);
  if (!text) FailKeepingProgress(Format("cannot read the dependencies of project \"{0}\": {1}", projectName, text.error()));
  return std::move(text).value();
}

ProjectBuildInfo GetProjectDependenciesRequest::TakeDependencies(const std::string& projectName, const std::string& description,
                                                                 const std::string& source,
                                                                 const std::optional<std::string>& expectedVersion) {
  tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromJson(description, source);
  if (!info) FailKeepingProgress(Format("cannot read the dependencies of project \"{0}\": {1}", projectName, info.error()));
  // Catches an answer that belongs to another version: if the server named 1.2 and the description
  // is that of 1.1, the request fails, and the mismatch is logged as well as reported.
  if (expectedVersion) {
    if (std::optional<std::string> wrong = WrongDescriptionVersion(info.value(), *expectedVersion, source)) {
      tilehaven::ConsoleLog::Error(*wrong);
      FailKeepingProgress(ServerDescriptionError(projectName, *wrong, source));
    }
  }
  for (const std::string& name : info.value().dependenceProject) {
    // A dependency becomes a directory name below the data and built-in roots.
    if (!OrvoABTools::IsSafePathComponent(name)) {
      std::string error = Format(
          "the description of project \"{0}\" ({1}) names the dependency \"{2}\", which is not a safe project name: "
          "a project name is one path component, without \"/\", \"\\\" or \"..\"",
          projectName, source, tilehaven::MessageExcerpt(name));
      tilehaven::ConsoleLog::Error(error);
      FailKeepingProgress(std::move(error));
    }
  }
  // Runs after the whole loop, so a description naming "a", "b" and "../c" adds nothing, not even
  // the first two. The names are copied rather than moved, which keeps the returned record
  // complete for fetchedDescription.
  dependon_list.insert(dependon_list.end(), info.value().dependenceProject.begin(), info.value().dependenceProject.end());
  return std::move(info).value();
}

}  // namespace OrvoABManager
