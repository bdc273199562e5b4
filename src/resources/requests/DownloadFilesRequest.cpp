// Downloads of a list of files, one at a time.
#include "resources/requests/DownloadFilesRequest.h"

#include <filesystem>
#include <system_error>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "resources/CoroutineStarter.h"
#include "resources/download_prefetch.h"
#include "resources/requests/DownloadFileRequest.h"

namespace OrvoABManager {

using tilehaven::FrameTask;

std::shared_ptr<DownloadFilesRequest> DownloadFilesRequest::DownloadFiles(std::shared_ptr<std::vector<DownloadObjectInfo>> files) {
  auto request = std::make_shared<DownloadFilesRequest>(std::move(files));
  CoroutineStarter::StartRequest(request, request->Run());
  return request;
}

std::shared_ptr<DownloadFilesRequest> DownloadFilesRequest::DownloadFiles(std::vector<DownloadObjectInfo> files) {
  return DownloadFiles(std::make_shared<std::vector<DownloadObjectInfo>>(std::move(files)));
}

DownloadFilesRequest::DownloadFilesRequest(std::shared_ptr<std::vector<DownloadObjectInfo>> files) : downloadObjects(std::move(files)) {}

std::int64_t DownloadFilesRequest::DownloadedSize() {
  std::int64_t total = cur_download_size;
  for (const DownloadObjectInfo& done : downloadedObjects) {
    std::error_code status;
    std::uintmax_t size = std::filesystem::file_size(done.localfile, status);
    if (!status) total += static_cast<std::int64_t>(size);
  }
  all_download_size = total;
  return total;
}

FrameTask<> DownloadFilesRequest::Run() {
  std::shared_ptr<DownloadFilesRequest> self = shared_from_this();  // the task keeps its request alive
  if (downloadObjects == nullptr || downloadObjects->empty()) {
    tilehaven::ConsoleLog::Warning("需要下载的文件为空,请添加后重试!");
    Completed();
    co_return;
  }
  downloadedObjects.clear();
  const auto count = static_cast<float>(downloadObjects->size());
  int index = 0;
  // Dies with the task, also when it is stopped: the prefetches still running are aborted.
  DownloadPrefetch prefetch(downloadObjects);
  // Entries are read by position: the list belongs to the caller as well.
  for (std::size_t at = 0; at < downloadObjects->size(); ++at) {
    DownloadObjectInfo entry = (*downloadObjects)[at];
    if (entry.url.empty() || entry.localfile.empty()) continue;
    std::shared_ptr<DownloadFileRequest> file = DownloadFileRequest::Download(entry.url, entry.localfile, entry.length, entry.md5);
    prefetch.Advance(at);
    while (!file->isDone()) {
      co_await tilehaven::EndOfFrame{};
      prefetch.Advance(at);
      SetProgress((file->progress() + static_cast<float>(index)) / count);
      Speed = file->Speed;
      cur_download_size = file->DownloadedSize;
    }
    if (!file->error().empty()) {
      // Also for a file that failed at once (its prefetch had failed): its bytes kept on disk count.
      cur_download_size = file->DownloadedSize;
      Completed(tilehaven::Format("下载文件失败:{0} url:{1}", file->error(), entry.url));
      co_return;
    }
    downloadedObjects.push_back(entry);
    cur_download_size = 0;
    ++index;
  }
  Completed();
}

}  // namespace OrvoABManager
