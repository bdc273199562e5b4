// ExtractResRequest: replaces a project's data directory with the copy shipped in the app.
//
// Made by AssetBundleManager::ExtractRes (by project name: check first; by check result), shared
// under "ExtractRes:{project}". For the verdict ExtractLocal it reads the built-in description,
// checks that every file name in it is usable, removes the version file and then the whole data
// directory of the project (downloaded files and leftovers go), copies every listed bundle and
// then the description (FileTools::Copy, each replaced in one step), and records the built-in
// version last. DontNeedUpdate completes at once; any other verdict is refused with an error.
//
// Completion: always, with an error text on failure; the version file is then absent, so the
// next check extracts again.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class CheckUpdateResult;

class ExtractResRequest : public CustomAsyncOperation<ExtractResRequest> {
 public:
  std::string CurrentExtractFile;  // the bundle copied last

  tilehaven::FrameTask<> CheckAndExtract(std::string projectName);
  tilehaven::FrameTask<> Extract(std::shared_ptr<CheckUpdateResult> result);

 private:
  tilehaven::FrameTask<> CopyAll(std::string projectName);
};

}  // namespace OrvoABManager
