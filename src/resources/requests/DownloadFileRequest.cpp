// One resumable file download.
#include "resources/requests/DownloadFileRequest.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/engine.h"
#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/DownloadHandlerFileRange.h"
#include "resources/OrvoABTools.h"
#include "resources/download_prefetch.h"
#include "resources/temporary_file_claim.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::FrameTask;

namespace {
constexpr long kRangeNotSatisfiable = 416;
}  // namespace

std::shared_ptr<DownloadFileRequest> DownloadFileRequest::Download(const std::string& file_url, const std::string& localfile,
                                                                   std::int64_t length, const std::string& md5,
                                                                   std::uint64_t unknownLengthLimit) {
  return AssetBundleManager::ExecuteOnlyOnceAtATime<DownloadFileRequest>(
      tilehaven::Format("DownloadFileRequest:{0}", file_url), [&]() -> std::shared_ptr<tilehaven::WaitObject> {
        auto request = std::make_shared<DownloadFileRequest>(file_url, localfile, length, md5, unknownLengthLimit);
        CoroutineStarter::StartRequest(request, request->Run());
        return request;
      });
}

DownloadFileRequest::DownloadFileRequest(std::string url, std::string destination, std::int64_t expectedLength, std::string expectedMd5,
                                         std::uint64_t limit)
    : file_url(std::move(url)),
      localfile(std::move(destination)),
      length(expectedLength),
      md5(std::move(expectedMd5)),
      tempfile(localfile + tempSuffix),
      unknownLengthLimit(limit) {}

FrameTask<> DownloadFileRequest::Run() {
  std::shared_ptr<DownloadFileRequest> self = shared_from_this();  // the task keeps its request alive
  const TemporaryFileOwner owner{file_url, length, md5};
  // A list's prefetch of this file already sent the request: that transfer is this download's.
  std::optional<DownloadPrefetch::Transfer> prefetched = DownloadPrefetch::Take(tempfile, owner);
  // The temporary file, claimed and open, until a handler takes it.
  std::optional<ClaimedTemporaryFile> claimed;
  auto claim = [&]() -> bool {
    try {
      claimed = OpenTemporaryFile(tempfile, owner);
    } catch (const std::exception& error) {
      Completed(error.what());
      return false;
    }
    sidecar_ = claimed->sidecar();
    return true;
  };
  if (prefetched) sidecar_ = prefetched->sidecar;
  if (!prefetched && !claim()) co_return;
  int firstAttempt = 1;
  if (prefetched && prefetched->request == nullptr) {
    DownloadedSize = prefetched->bytes;
    if (prefetched->error.empty()) {
      Finish();
      co_return;
    }
    // A prefetch that failed (queued behind other files, it may have timed out before its turn)
    // leaves its part for this download to continue; one whose part could not be continued
    // deleted it and counts as the first attempt.
    if (prefetched->rangeRefused) {
      tilehaven::ConsoleLog::Warning(tilehaven::Format("[Download] {0}; starting {1} from zero", prefetched->error, file_url));
      firstAttempt = 2;
    }
    prefetched.reset();
    if (!claim()) co_return;
  }
  if (claimed && length > 0 && claimed->length() == length) {
    claimed.reset();
    DownloadedSize = length;
    Finish();
    co_return;
  }
  for (int attempt = firstAttempt;; ++attempt) {
    if (prefetched && attempt == 1) {
      request_ = std::move(prefetched->request);
      handler_ = std::move(prefetched->handler);
    } else {
      request_ = tilehaven::WebRequest::Get(file_url);
      if (!claimed && !claim()) co_return;
      try {
        std::int64_t kept = claimed->length();
        handler_ = std::make_shared<DownloadHandlerFileRange>(tempfile, claimed->Release(), kept, *request_, length);
      } catch (const std::exception& error) {
        Completed(error.what());
        co_return;
      }
      claimed.reset();
      request_->SetDownloadHandler(handler_);
      // The handler bounds a body of known length itself.
      if (length <= 0 && unknownLengthLimit > 0) request_->SetMaxBodySize(unknownLengthLimit);
      request_->Send();
    }
    DownloadedSize = handler_->CurFileSize;
    while (!request_->isDone()) {
      co_await tilehaven::NextFrame{};
      UpdateFigures();
    }
    handler_->Clean();
    if (request_->error().empty()) break;
    // Either way the kept bytes can never be continued: the next attempt starts from zero.
    bool startOver = request_->responseCode() == kRangeNotSatisfiable || handler_->rangeRefused();
    if (startOver) {
      std::error_code ignored;
      fs::remove(tempfile, ignored);
      ForgetTemporaryFile(tempfile);
    }
    // A part that does not continue the file is tried once more from zero at once: waiting for
    // the user's retry would only repeat the same request.
    if (handler_->rangeRefused() && attempt == 1) {
      tilehaven::ConsoleLog::Warning(tilehaven::Format("[Download] {0}; starting {1} from zero", request_->error(), file_url));
      lastProgress = 0;
      continue;
    }
    Completed(request_->error());
    co_return;
  }
  DownloadedSize = handler_->CurFileSize;
  Finish();
}

void DownloadFileRequest::UpdateFigures() {
  SetProgress(request_->downloadProgress());
  double frame = tilehaven::Time::deltaTime();
  float change = progress() - lastProgress;
  double speed = frame > 0 ? change * static_cast<double>(length) / frame : 0.0;
  // A 32-bit figure: a large file over a short frame must not overflow it.
  Speed = static_cast<std::int32_t>(std::clamp(speed, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
  lastProgress = progress();
  DownloadedSize = handler_->CurFileSize;
}

void DownloadFileRequest::Finish() {
  if (!md5.empty()) {
    std::string digest;
    try {
      digest = OrvoABTools::md5file(tempfile);
    } catch (const std::exception& error) {
      Completed(error.what());
      return;
    }
    if (digest != md5) {
      // Resuming from it could never give the listed file: the next attempt starts over.
      std::error_code ignored;
      fs::remove(tempfile, ignored);
      ForgetTemporaryFile(tempfile);
      Completed(
          tilehaven::Format("{0} has the MD5 {1}, but the verified project description lists {2}; it was not used", file_url, digest, md5));
      return;
    }
  }
  // The sidecar goes first: a crash between the two leaves a complete temporary file, which the
  // next attempt finishes at once, rather than a sidecar that names nothing.
  if (sidecar_) ForgetTemporaryFile(tempfile);
  // rename(2) replaces the destination in one step, so it is never missing or half written.
  std::error_code failure;
  fs::rename(tempfile, localfile, failure);
  if (failure) {
    Completed(tilehaven::Format("cannot move \"{0}\" to \"{1}\": {2}", tempfile, localfile, failure.message()));
    return;
  }
  Completed();
}

void DownloadFileRequest::OnCompleted() {
  if (handler_) handler_->Clean();
  handler_.reset();
  request_.reset();
}

}  // namespace OrvoABManager
