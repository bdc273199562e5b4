// UpdateOrDownloadResRequest: carries out a download verdict of the update check.
//
// Made by AssetBundleManager::UpdateOrDownloadRes (by project name: check first; by check
// result), shared under "UpdateOrDownloadResRequest:{project}".
//
// Update, Download: the listed files are downloaded one by one (DownloadFilesRequest, resuming
// from temporary files), the description first; then the project is checked again, and what still
// differs is fetched again, for at most `max_download_rounds` rounds. DownloadZip: the archive is
// downloaded (resuming too), unpacked over several frames into a staging folder, verified file by
// file against the description it carries, and switched in whole (archive_install.h).
// DontNeedUpdate: the version given is recorded.
//
// The version file is the commit point: a bundle update deletes it before the first file of the
// project changes; an archive install leaves the old folder, version file included, untouched
// until the switch. It is written, atomically and after the files are synced to the device, only
// once every file is verified. A failed or interrupted run therefore never leaves a version file
// that vouches for files that are not all there. Names from the result (bundle file names) must be
// usable file names, checked before anything touches the disk.
//
// A build with a resource signing key applies only results of a check that verified the
// description (CheckUpdateResult::verifiedDescription): bundles are downloaded with the digests it
// lists and the description is not downloaded at all; its verified bytes are written once every
// bundle of a round arrived, before the verifying check. The archive's description must verify with the archive's signature.
// docs/resources.md, "Signed projects".
//
// Completion: always, with an error text on failure. Stopping the task (its CoroutineStarter
// destroyed) completes it with an error; downloads resume from their temporary files next time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class CheckUpdateResult;

class UpdateOrDownloadResRequest : public CustomAsyncOperation<UpdateOrDownloadResRequest> {
 public:
  static constexpr int max_download_rounds = 3;

  std::int64_t CurrentSpeed = 0;        // bytes per second of the running download
  std::string CurrentSpeedFormatStr;    // CurrentSpeed as a text ("1.25MB/s"), empty before any download
  std::int64_t DownloadedSize = 0;      // bytes downloaded so far, earlier attempts included
  std::int64_t NeedDownloadedSize = 0;  // the updateSize of the verdict being applied

  // Checks the project, then applies the verdict.
  tilehaven::FrameTask<> CheckAndApply(std::string projectName);
  // Applies a given verdict.
  tilehaven::FrameTask<> Apply(std::shared_ptr<CheckUpdateResult> result);

 private:
  tilehaven::FrameTask<> UpdateBundles(std::shared_ptr<CheckUpdateResult> result);
  tilehaven::FrameTask<> DownloadArchive(std::shared_ptr<CheckUpdateResult> result);
  void ShowSpeed(std::int64_t bytesPerSecond);
};

}  // namespace OrvoABManager
