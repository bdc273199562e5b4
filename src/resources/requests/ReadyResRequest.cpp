// Readiness of a project and its dependencies: check, then download, update or extract each.
#include "resources/requests/ReadyResRequest.h"

#include <stdexcept>

#include "platform/next_frame_or_done.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"
#include "resources/requests/request_prologue.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

// Brings a list of check results into effect one after another, either results handed in or those
// of a check it runs first. Both Start overloads lead to ReadyChecked, which picks Download or
// ExtractAndReady by verdict; these two poll a child request each frame and mirror its progress
// and figures here. They throw on failure, and ReadyChecked turns the exception into the request's
// error. An extraction starts a further ReadyResRequest for the same project, passing on the set
// of projects already extracted.
std::shared_ptr<ReadyResRequest> ReadyResRequest::Start(const std::string& projectName, std::set<std::string> extracted) {
  auto request = std::make_shared<ReadyResRequest>();
  request->extracted_ = std::move(extracted);
  CoroutineStarter::StartRequest(request, request->ReadyProject(projectName));
  return request;
}

// Leaves extracted_ empty, so a first extraction of any listed project is allowed.
std::shared_ptr<ReadyResRequest> ReadyResRequest::Start(std::vector<std::shared_ptr<CheckUpdateResult>> results) {
  auto request = std::make_shared<ReadyResRequest>();
  CoroutineStarter::StartRequest(request, request->ReadyChecked(std::move(results)));
  return request;
}

FrameTask<> ReadyResRequest::ReadyProject(std::string projectName) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();  // the task keeps its request alive
  try {
    co_await OpenForProject(self, projectName);
    std::shared_ptr<CheckResUpdatesRequest> checks = AssetBundleManager::CheckResUpdates(projectName);
    co_await checks;
    if (!checks->error().empty()) throw std::runtime_error(Format("准备资源失败,检测更新出错:{0}", checks->error()));
    // ReadyChecked completes or fails the request itself, so no Completed call follows here.
    co_await Part(ReadyChecked(checks->results));
  } catch (...) {
    FailWith(std::current_exception());
  }
}

FrameTask<> ReadyResRequest::ReadyChecked(std::vector<std::shared_ptr<CheckUpdateResult>> results) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  try {
    co_await AwaitInitialization();
    results_ = results;
    const std::size_t count = results.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::shared_ptr<CheckUpdateResult>& result = results[i];
      // Tested only when its turn comes, so the results before it have been carried out by then.
      // The text counts from one: index 0 of three reads "1 of 3".
      if (result == nullptr) {
        throw std::runtime_error(Format("准备资源失败,{0}", Format("the check result {0} of {1} is empty", i + 1, count)));
      }
      updateType = result->updateType;
      currentProjectName = result->projectName;
      // The upper end of this result's progress: for four results 0.25, 0.5, 0.75 and 1. An empty
      // list never gets here, so there is no division by zero.
      const float share = static_cast<float>(i + 1) / static_cast<float>(count);
      switch (result->updateType) {
        case UpdateType::Update:
        case UpdateType::Download:
        case UpdateType::DownloadZip: co_await Part(Download(result, share)); break;
        case UpdateType::ExtractLocal: co_await Part(ExtractAndReady(result, share)); break;
        case UpdateType::Error: throw std::runtime_error(Format("准备资源失败,{0}", result->message));
        default: break;
      }
    }
    // Also reached at once for an empty list, which counts as success.
    Completed();
  } catch (...) {
    FailWith(std::current_exception());
  }
}

FrameTask<> ReadyResRequest::Download(std::shared_ptr<CheckUpdateResult> result, float share) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  std::shared_ptr<UpdateOrDownloadResRequest> update = AssetBundleManager::UpdateOrDownloadRes(result);
  while (!update->isDone()) {
    co_await tilehaven::NextFrameOrDone(*update);
    SetProgress(update->progress() * share);
    CopyFigures(*update);
  }
  // If the update was already done at the first loop test, the loop body never ran and this is the
  // only copy of its figures.
  CopyFigures(*update);
  if (!update->error().empty()) {
    // Every file arrived when only the version could not be recorded: not a download's fault.
    const char* form = IsVersionWriteError(update->error()) ? "准备资源失败,记录版本出错:{0}" : "准备资源失败,下载出错:{0}";
    throw std::runtime_error(Format(form, update->error()));
  }
}

FrameTask<> ReadyResRequest::ExtractAndReady(std::shared_ptr<CheckUpdateResult> result, float share) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  const std::string project = result->projectName;
  // Ends the recursion: after project A is extracted, its follow-up starts with A in the set, and
  // a second ExtractLocal verdict for A there throws here.
  if (extracted_.contains(project)) {
    throw std::runtime_error(
        Format("准备资源失败,释放资源出错:{0}", Format("project {0} still needs extraction right after it was extracted", project)));
  }
  std::shared_ptr<ExtractResRequest> extract = AssetBundleManager::ExtractRes(result);
  while (!extract->isDone()) {
    co_await tilehaven::NextFrameOrDone(*extract);
    // With a share of 0.5, extraction moves from 0 to 0.25, and the follow-up below from 0.5 * 0.5
    // * (1 + 0) = 0.25 to 0.5.
    SetProgress(extract->progress() * share * 0.5f);
  }
  if (!extract->error().empty()) throw std::runtime_error(Format("准备资源失败,释放资源出错:{0}", extract->error()));
  // Extends a copy, so later results of this request are not judged by what this one extracted;
  // only the follow-up sees the longer set.
  std::set<std::string> extracted = extracted_;
  extracted.insert(project);
  std::shared_ptr<ReadyResRequest> followUp = Start(project, std::move(extracted));
  while (!followUp->isDone()) {
    co_await tilehaven::NextFrameOrDone(*followUp);
    SetProgress(share * 0.5f * (1.0f + followUp->progress()));
    // The follow-up downloads for this project: its figures are this project's.
    CopyFigures(*followUp);
  }
  // Passed on without a prefix, since the follow-up is itself a ReadyResRequest and has already
  // worded its error.
  if (!followUp->error().empty()) throw std::runtime_error(followUp->error());
}

}  // namespace OrvoABManager
