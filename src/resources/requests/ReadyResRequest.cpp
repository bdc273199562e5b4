// Readiness of a project and its dependencies: check, then download, update or extract each.
#include "resources/requests/ReadyResRequest.h"

#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/CoroutineStarter.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

std::shared_ptr<ReadyResRequest> ReadyResRequest::Start(const std::string& projectName, std::set<std::string> extracted) {
  auto request = std::make_shared<ReadyResRequest>();
  request->extracted_ = std::move(extracted);
  CoroutineStarter::StartRequest(request, request->ReadyProject(projectName));
  return request;
}

std::shared_ptr<ReadyResRequest> ReadyResRequest::Start(std::vector<std::shared_ptr<CheckUpdateResult>> results) {
  auto request = std::make_shared<ReadyResRequest>();
  CoroutineStarter::StartRequest(request, request->ReadyChecked(std::move(results)));
  return request;
}

FrameTask<> ReadyResRequest::ReadyProject(std::string projectName) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();  // the task keeps its request alive
  if (projectName.empty()) {
    co_await tilehaven::EndOfFrame{};
    Completed("项目名不能为空!");
    co_return;
  }
  if (auto failure = std::make_shared<std::string>(); !AssetBundleManager::isInited()) {
    co_await AwaitInitialization(failure);
    if (!failure->empty()) {
      Completed(*failure);
      co_return;
    }
  }
  std::shared_ptr<CheckResUpdatesRequest> checks = AssetBundleManager::CheckResUpdates(projectName);
  co_await checks;
  if (!checks->error().empty()) {
    Completed(Format("准备资源失败,检测更新出错:{0}", checks->error()));
    co_return;
  }
  co_await ReadyChecked(checks->results);
  if (!isDone()) Completed(Format("the readiness of project {0} ended without completing", projectName));
}

FrameTask<> ReadyResRequest::ReadyChecked(std::vector<std::shared_ptr<CheckUpdateResult>> results) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  if (auto failure = std::make_shared<std::string>(); !AssetBundleManager::isInited()) {
    co_await AwaitInitialization(failure);
    if (!failure->empty()) {
      Completed(*failure);
      co_return;
    }
  }
  results_ = results;
  const std::size_t count = results.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::shared_ptr<CheckUpdateResult>& result = results[i];
    if (result == nullptr) {
      Completed(Format("准备资源失败,{0}", Format("the check result {0} of {1} is empty", i + 1, count)));
      co_return;
    }
    updateType = result->updateType;
    currentProjectName = result->projectName;
    const float share = static_cast<float>(i + 1) / static_cast<float>(count);
    switch (result->updateType) {
      case UpdateType::Update:
      case UpdateType::Download:
      case UpdateType::DownloadZip:
        co_await Download(result, share);
        break;
      case UpdateType::ExtractLocal:
        co_await ExtractAndReady(result, share);
        break;
      case UpdateType::Error:
        Completed(Format("准备资源失败,{0}", result->message));
        break;
      default:
        break;
    }
    if (isDone()) co_return;
  }
  Completed();
}

FrameTask<> ReadyResRequest::Download(std::shared_ptr<CheckUpdateResult> result, float share) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  try {
    std::shared_ptr<UpdateOrDownloadResRequest> update = AssetBundleManager::UpdateOrDownloadRes(result);
    auto copyFigures = [&] {
      CurrentSpeed = update->CurrentSpeed;
      CurrentSpeedFormatStr = update->CurrentSpeedFormatStr;
      DownloadedSize = update->DownloadedSize;
      NeedDownloadedSize = update->NeedDownloadedSize;
    };
    while (!update->isDone()) {
      co_await tilehaven::NextFrame{};
      SetProgress(update->progress() * share);
      copyFigures();
    }
    copyFigures();
    if (!update->error().empty()) Completed(Format("准备资源失败,下载出错:{0}", update->error()));
  } catch (const std::exception& error) {
    Completed(Format("准备资源失败,下载出错:{0}", error.what()));
  }
}

FrameTask<> ReadyResRequest::ExtractAndReady(std::shared_ptr<CheckUpdateResult> result, float share) {
  std::shared_ptr<ReadyResRequest> self = shared_from_this();
  try {
    const std::string project = result->projectName;
    if (extracted_.contains(project)) {
      Completed(Format("准备资源失败,释放资源出错:{0}",
                       Format("project {0} still needs extraction right after it was extracted", project)));
      co_return;
    }
    std::shared_ptr<ExtractResRequest> extract = AssetBundleManager::ExtractRes(result);
    while (!extract->isDone()) {
      co_await tilehaven::NextFrame{};
      SetProgress(extract->progress() * share * 0.5f);
    }
    if (!extract->error().empty()) {
      Completed(Format("准备资源失败,释放资源出错:{0}", extract->error()));
      co_return;
    }
    std::set<std::string> extracted = extracted_;
    extracted.insert(project);
    std::shared_ptr<ReadyResRequest> followUp = Start(project, std::move(extracted));
    while (!followUp->isDone()) {
      co_await tilehaven::NextFrame{};
      SetProgress(share * 0.5f * (1.0f + followUp->progress()));
      // The follow-up downloads for this project: its figures are this project's.
      CurrentSpeed = followUp->CurrentSpeed;
      CurrentSpeedFormatStr = followUp->CurrentSpeedFormatStr;
      DownloadedSize = followUp->DownloadedSize;
      NeedDownloadedSize = followUp->NeedDownloadedSize;
    }
    if (!followUp->error().empty()) Completed(followUp->error());
  } catch (const std::exception& error) {
    Completed(Format("准备资源失败,释放资源出错:{0}", error.what()));
  }
}

}  // namespace OrvoABManager
