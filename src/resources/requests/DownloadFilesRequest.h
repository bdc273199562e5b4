// DownloadFilesRequest: a list of files downloaded one after another, with combined figures.
//
// Files download strictly one at a time, in list order, each through DownloadFileRequest (so each
// resumes from its temporary file). Entries with an empty URL or destination are skipped. The
// first failure ends the request with "下载文件失败:{0} url:{1}" and leaves the later entries
// alone; there is no retry here (starting again resumes). An absent or empty list completes at
// once, with a warning. Progress is (progress of the current file + files done) / entries.
//
// The request looks at its current file once per frame, at the end of the frame, so the next file
// starts in the frame in which the previous one finished.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/DownloadObjectInfo.h"

namespace OrvoABManager {

class DownloadFilesRequest : public CustomAsyncOperation<DownloadFilesRequest> {
 public:
  // The list is shared with the caller, not copied.
  static std::shared_ptr<DownloadFilesRequest> DownloadFiles(std::shared_ptr<std::vector<DownloadObjectInfo>> files);
  static std::shared_ptr<DownloadFilesRequest> DownloadFiles(std::vector<DownloadObjectInfo> files);

  explicit DownloadFilesRequest(std::shared_ptr<std::vector<DownloadObjectInfo>> files);

  std::shared_ptr<std::vector<DownloadObjectInfo>> downloadObjects;
  std::vector<DownloadObjectInfo> downloadedObjects;  // finished so far, in order
  std::int64_t Speed = 0;                             // bytes per second of the current file
  std::int64_t cur_download_size = 0;                 // bytes of the file in progress
  std::int64_t all_download_size = 0;                 // last value of DownloadedSize()

  // On-disk lengths of the finished files plus cur_download_size; read from the file system
  // each time, and kept in all_download_size.
  std::int64_t DownloadedSize();

  tilehaven::FrameTask<> Run();
};

}  // namespace OrvoABManager
