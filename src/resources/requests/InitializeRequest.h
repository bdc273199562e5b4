// InitializeRequest: reads "profile_setting.json" of the built-in data and initialises the manager.
//
// Started by AssetBundleManager::InitializeAsync, shared under the key "Initialize". Its
// FrameTask waits one frame, reads the settings through a web request (the built-in data is
// read that way on the phone), parses them, requires a "Default" profile, then sets isInited,
// registers the default version query if the "Default" profile asks for it, installs the default
// server path strategy, applies the settings made while uninitialised and completes. A file that
// cannot be read or parsed, or one without a "Default" profile, completes the request with an
// error naming the file and the fault; nothing is changed then, and the next InitializeAsync
// tries again. Stopping the task (its CoroutineStarter destroyed) completes it with an error too.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/requests/request_prologue.h"  // AwaitInitialization

namespace OrvoABManager {

class InitializeRequest : public CustomAsyncOperation<InitializeRequest> {
 public:
  tilehaven::FrameTask<> Initialize();

  // The path of the settings file read: "{built-in root}/profile_setting.json".
  static std::string SettingsPath();
};

// For requests that wait on initialisation: the error to complete with when it did not succeed.
std::string InitializationFailure(const std::shared_ptr<InitializeRequest>& request);

}  // namespace OrvoABManager
