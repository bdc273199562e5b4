// The version request over a version-query instance.
#include "resources/requests/GetProjectVersionRequest.h"

#include <stdexcept>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/name_checks.h"

namespace OrvoABManager {
namespace {

// Releases the query instance when the task ends on any path, unless it was released already.
class InstanceRelease {
 public:
  explicit InstanceRelease(std::shared_ptr<IGetProjectVersion>& instance) : instance_(instance) {}
  InstanceRelease(const InstanceRelease&) = delete;
  InstanceRelease& operator=(const InstanceRelease&) = delete;
  ~InstanceRelease() { Release(); }
  void Release() {
    if (instance_ == nullptr) return;
    AssetBundleManager::ReleaseProjectVersionInstance(instance_);
    instance_.reset();
  }

 private:
  std::shared_ptr<IGetProjectVersion>& instance_;
};

// A component query whose object was destroyed can never answer.
bool Vanished(const IGetProjectVersion& instance) {
  const auto* component = dynamic_cast<const tilehaven::Component*>(&instance);
  return component != nullptr && component->destroyed();
}

// The query's answer, looked at once a frame and again in the task pass: a query that answers in
// its own task's step later in the pass is seen in that frame, not a frame later.
class Answer final : public tilehaven::WaitObject {
 public:
  explicit Answer(IGetProjectVersion& instance) : instance_(instance) {}
  bool keepWaiting() const override { return !instance_.isDone() && !Vanished(instance_); }

 private:
  IGetProjectVersion& instance_;
};

}  // namespace

GetProjectVersionRequest::GetProjectVersionRequest(std::shared_ptr<IGetProjectVersion> instance) : getProjectVersion(std::move(instance)) {
  if (getProjectVersion == nullptr) throw std::invalid_argument(" 接口 IGetProjectVersion is null！请设置后重试! ");
}

tilehaven::FrameTask<> GetProjectVersionRequest::GetProjectVersion(std::string projectName, UpdateMode updateModel) {
  std::shared_ptr<GetProjectVersionRequest> self = shared_from_this();  // the task keeps its request alive
  // Declared after `self`, so it runs while the request is still alive.
  InstanceRelease release(getProjectVersion);
  IGetProjectVersion* instance = getProjectVersion.get();
  if (updateModel == UpdateMode::LOCAL) {
    SetError("测试模式下使用内置资源,无需版本信息!");
    release.Release();
    SetIsCompleted(true);
    co_return;
  }
  instance->GetProjectVersion(projectName);
  co_await Answer(*instance);
  if (!instance->isDone()) {
    SetError(tilehaven::Format("the version query of project \"{0}\" was destroyed before it answered", projectName));
    release.Release();
    SetIsCompleted(true);
    co_return;
  }
  std::string error = instance->Error();
  if (error.empty() && !IsUsableVersion(instance->Result())) {
    // It becomes a part of every download address of the project ("../1" would climb out of it).
    error = UnusableVersionError(projectName, instance->Result());
    tilehaven::ConsoleLog::Error(error);
  }
  if (error.empty()) {
    version = instance->Result();
  } else {
    SetError(std::move(error));
  }
  SetIsCompleted(true);
  release.Release();
}

}  // namespace OrvoABManager
