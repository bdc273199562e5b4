// File copies through web requests, and FileTools::Copy that starts them.
#include "resources/requests/CopyFileRequest.h"

#include <filesystem>
#include <system_error>

#include "platform/util/composite_format.h"
#include "platform/web/download_handler_file.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/FileTools.h"
#include "resources/requests/DownloadFileRequest.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;

// Copies one file by reading its source through a web request into a temporary file, then renaming
// that over the destination. The entry point passes a creating lambda to the manager under a key
// made of both paths, and the lambda starts the coroutine that does the work. The coroutine ends
// in Completed on each return path, with a message when the folder, the read or the rename fails
// and without one on success.
std::shared_ptr<CopyFileRequest> FileTools::Copy(const std::string& source, const std::string& des) {
  return AssetBundleManager::ExecuteOnlyOnceAtATime<CopyFileRequest>(Format("copy:{0}{1}", source, des),
                                                                     [&]() -> std::shared_ptr<tilehaven::WaitObject> {
                                                                       auto request = std::make_shared<CopyFileRequest>();
                                                                       CoroutineStarter::StartRequest(request, request->Copy(source, des));
                                                                       return request;
                                                                     });
}

tilehaven::FrameTask<> CopyFileRequest::Copy(std::string source, std::string des) {
  std::shared_ptr<CopyFileRequest> self = shared_from_this();  // the task keeps its request alive
  co_await tilehaven::EndOfFrame{};
  std::error_code failure;
  fs::path destination(des);
  // A destination without a folder part skips this, and `failure` stays clear for the test below.
  // A folder that already exists is no error.
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), failure);
  if (failure) {
    Completed(Format("cannot create the folder of \"{0}\": {1}", des, failure.message()));
    co_return;
  }
  std::string temporary = des + DownloadFileRequest::tempSuffix;
  auto handler = std::make_shared<tilehaven::DownloadHandlerFile>(temporary);
  handler->SetRemoveFileOnAbort(true);
  auto request = tilehaven::WebRequest::Create(source);
  request->SetDownloadHandler(handler);
  request->Send();
  co_await request;
  // Comes before both the removal and the rename, so neither touches the file while the handler
  // still has it.
  handler->Dispose();
  if (!request->error().empty()) {
    // The outcome of this removal is ignored: the caller gets the read error, which is the cause.
    fs::remove(temporary, failure);
    Completed(request->error());
    co_return;
  }
  // The temporary name is the destination plus a suffix, so both lie in one folder.
  fs::rename(temporary, destination, failure);
  if (failure) {
    Completed(Format("cannot move \"{0}\" to \"{1}\": {2}", temporary, des, failure.message()));
    co_return;
  }
  Completed();
}

}  // namespace OrvoABManager
