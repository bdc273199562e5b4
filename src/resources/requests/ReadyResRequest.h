// ReadyResRequest: makes a project, with its direct dependencies, ready to use.
//
// Made anew by every AssetBundleManager::ReadyRes call. By project name it checks the project and
// its direct dependencies (CheckResUpdates) and then handles the verdicts; given check results it
// handles those. Projects are handled strictly in order, the first failure ends the request:
// download verdicts go to UpdateOrDownloadRes, ExtractLocal to ExtractRes followed by a full
// readiness of the extracted project (which then updates it from the server if needed), Error
// fails with the verdict's message, DontNeedUpdate needs nothing.
//
// Progress while result i of n is handled: a download runs from 0 to (i + 1) / n; an extraction
// from 0 to half of that, the follow-up readiness from half of it to all of it; success sets 1.
// The speed and size figures are those of the running download, kept while other work runs.
//
// Completion: always, with a display text as error on failure.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

class CheckUpdateResult;

class ReadyResRequest : public CustomAsyncOperation<ReadyResRequest> {
 public:
  UpdateType updateType = UpdateType::Update;  // verdict of the project being handled
  std::string currentProjectName;
  std::int64_t CurrentSpeed = 0;
  std::string CurrentSpeedFormatStr;
  std::int64_t DownloadedSize = 0;
  std::int64_t NeedDownloadedSize = 0;

  // The verdicts being handled, in order, once known (for displays and logs).
  const std::vector<std::shared_ptr<CheckUpdateResult>>& results() const { return results_; }

  tilehaven::FrameTask<> ReadyProject(std::string projectName);
  tilehaven::FrameTask<> ReadyChecked(std::vector<std::shared_ptr<CheckUpdateResult>> results);

  // Creates the request and starts ReadyProject; `extracted` names the projects extracted on the
  // way to it (by the readiness that started it), so that a project that still needs extraction
  // after it was extracted fails instead of being extracted for ever.
  static std::shared_ptr<ReadyResRequest> Start(const std::string& projectName, std::set<std::string> extracted = {});
  static std::shared_ptr<ReadyResRequest> Start(std::vector<std::shared_ptr<CheckUpdateResult>> results);

 private:
  tilehaven::FrameTask<> Download(std::shared_ptr<CheckUpdateResult> result, float share);
  tilehaven::FrameTask<> ExtractAndReady(std::shared_ptr<CheckUpdateResult> result, float share);
  // The speed and size figures of the running download (an UpdateOrDownloadResRequest or a follow-up ReadyResRequest).
  template <class Download>
  void CopyFigures(const Download& running) {
    CurrentSpeed = running.CurrentSpeed;
    CurrentSpeedFormatStr = running.CurrentSpeedFormatStr;
    DownloadedSize = running.DownloadedSize;
    NeedDownloadedSize = running.NeedDownloadedSize;
  }

  std::vector<std::shared_ptr<CheckUpdateResult>> results_;
  std::set<std::string> extracted_;
};

}  // namespace OrvoABManager
