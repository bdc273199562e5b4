// Initialisation of the resource manager from the profile settings.
#include "resources/requests/InitializeRequest.h"

#include <algorithm>

#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/records/ProfileConfig.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

// Reads the profile settings from the built-in data and hands the parsed profiles to the manager.
// Each check in the chain only fills failure, and ApplyInitialization is reached just when the
// read, the parse and the search for "Default" have all worked. InitializationFailure later turns
// the request into the message that waiting requests report.
std::string InitializeRequest::SettingsPath() {
  // Trailing slashes are cut so that the join below adds exactly one: "/app/data//" becomes
  // "/app/data". The size test keeps a root of "/" from becoming empty.
  std::string root = tilehaven::AppPaths::BuiltInData().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return Format("{0}/{1}", root, OrvoABConst::profile_setting);
}

FrameTask<> InitializeRequest::Initialize() {
  std::shared_ptr<InitializeRequest> self = shared_from_this();  // the task keeps its request alive
  co_await tilehaven::NextFrame{};

  std::string path = SettingsPath();
  std::shared_ptr<tilehaven::WebRequest> read = tilehaven::WebRequest::Get(path);
  read->Send();
  co_await read;
  std::string failure;
  if (!read->error().empty()) {
    failure = Format("cannot read the profile settings \"{0}\": {1}", path, read->error());
  } else if (tilehaven::Result<ProfileConfig> config = ProfileConfig::FromJson(read->text(), path); !config) {
    failure = Format("the profile settings are malformed: {0}", config.error());
  } else if (std::none_of(config.value().profiles.begin(), config.value().profiles.end(),
                          [](const Profile& profile) { return profile.name == "Default"; })) {
    failure = Format("the profile settings \"{0}\" have no profile named \"Default\", which every app needs", path);
  } else {
    // The profiles are applied before Completed, so whoever wakes on completion finds them in
    // place.
    AssetBundleManager::ApplyInitialization(std::move(config).value().profiles);
    Completed();
    co_return;
  }
  tilehaven::ConsoleLog::Error(failure);
  Completed(failure);
}

// A null request, or one without an error, gets a stock reason, so the message never ends at the
// colon. It does not test whether initialisation worked; the caller must know that it did not.
std::string InitializationFailure(const std::shared_ptr<InitializeRequest>& request) {
  std::string reason = request != nullptr && !request->error().empty() ? request->error() : "initialisation did not complete";
  return Format("the resource manager is not initialised: {0}", reason);
}

}  // namespace OrvoABManager
