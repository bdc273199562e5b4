// GetFileFromServerRequest: fetches one file of a project version from the download server.
//
// Made by AssetBundleManager::GetFileFromServer (key "GetFileFromServer:{0}{1}{2}") with the
// base URL of the project's profile. Its FrameTask builds the address with the installed server
// path strategy, GETs it and keeps the body as text, or the web request's error (a 404 is also
// logged). It is marked completed without touching progress.
#pragma once

#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class GetFileFromServerRequest : public CustomAsyncOperation<GetFileFromServerRequest> {
 public:
  // Throws std::invalid_argument "url is null ! 请配置后重试!" for an empty URL.
  explicit GetFileFromServerRequest(std::string url);

  tilehaven::FrameTask<> GetFileFromServer(std::string projectName, std::string version, std::string fileName);

  const std::string url;
  std::string text;
  std::string request_url;  // the full address asked for, for messages
};

}  // namespace OrvoABManager
