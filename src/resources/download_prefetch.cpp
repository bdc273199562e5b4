// Prefetching the files after a list's current one.
#include "resources/download_prefetch.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/process_reset.h"
#include "platform/util/composite_format.h"
#include "platform/web/transfer_pump.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/DownloadHandlerFileRange.h"
#include "resources/requests/DownloadFileRequest.h"

namespace OrvoABManager {

namespace fs = std::filesystem;

namespace {

constexpr long kRangeNotSatisfiable = 416;
// Requests queued per connection: enough that a wait between frames never runs dry of small files
// (the list tops the queue up once a frame, and on loopback a frame's wait takes 300 and more files
// of 16 KiB), few enough that their open files (512 at the default concurrency) and buffers stay
// within bounds.
constexpr int kQueuedPerConnection = 64;
// A prefetch's receive buffer; the file's own download has the full 1 MiB one.
constexpr std::size_t kPrefetchReceiveBuffer = 64 * 1024;

struct Settings {
  int concurrency = DownloadPrefetch::default_concurrency;
  std::int64_t budgetBytes = DownloadPrefetch::default_budget_bytes;
};

Settings& Current() {
  static Settings settings;
  static const bool registered = (tilehaven::RegisterProcessReset([] { settings = Settings{}; }), true);
  (void)registered;
  return settings;
}

int& LivePrefetches() {
  static int live = 0;
  return live;
}

}  // namespace

struct DownloadPrefetch::Entry {
  TemporaryFileOwner owner;
  std::string tempfile;
  Transfer transfer;
  bool taken = false;
  bool running() const { return transfer.request != nullptr; }
};

std::map<std::string, DownloadPrefetch::Entry*>& DownloadPrefetch::Registry() {
  static std::map<std::string, Entry*> registry;
  return registry;
}

// ---- settings ---------------------------------------------------------------------------

void DownloadPrefetch::Configure(int concurrency, std::int64_t budgetBytes) {
  if (concurrency < 1) throw std::invalid_argument(tilehaven::Format("download_concurrency must be 1 or more, not {0}", concurrency));
  if (budgetBytes < 0) throw std::invalid_argument(tilehaven::Format("the prefetch budget must not be negative, not {0}", budgetBytes));
  Current() = Settings{concurrency, budgetBytes};
}

int DownloadPrefetch::concurrency() { return Current().concurrency; }
std::int64_t DownloadPrefetch::budgetBytes() { return Current().budgetBytes; }

// ---- taking a prefetch over -------------------------------------------------------------

std::optional<DownloadPrefetch::Transfer> DownloadPrefetch::Take(const std::string& tempfile, const TemporaryFileOwner& owner) {
  auto found = Registry().find(tempfile);
  if (found == Registry().end()) return std::nullopt;
  Entry& entry = *found->second;
  Registry().erase(found);
  entry.taken = true;
  if (entry.owner != owner) {
    if (entry.running()) entry.transfer.request->Abort();
    Settle(entry);
    return std::nullopt;
  }
  // A transfer that ended at the last poll has not been looked at yet.
  if (entry.running() && entry.transfer.request->isDone()) Settle(entry);
  return std::move(entry.transfer);
}

void DownloadPrefetch::Settle(Entry& entry) {
  Transfer& transfer = entry.transfer;
  if (transfer.request == nullptr) return;
  transfer.handler->Clean();
  transfer.error = transfer.request->error();
  transfer.bytes = transfer.handler->CurFileSize;
  transfer.rangeRefused = transfer.handler->rangeRefused();
  if (transfer.request->responseCode() == kRangeNotSatisfiable || transfer.rangeRefused) {
    // The temporary file no longer fits the server's file: the next attempt starts over.
    std::error_code ignored;
    fs::remove(entry.tempfile, ignored);
    ForgetTemporaryFile(entry.tempfile);
  }
  transfer.request.reset();
  transfer.handler.reset();
}

// ---- the list's prefetch ----------------------------------------------------------------

DownloadPrefetch::DownloadPrefetch(std::shared_ptr<std::vector<DownloadObjectInfo>> list) : list_(std::move(list)) {
  if (LivePrefetches()++ == 0) tilehaven::TransferPump::Instance().SetConnectionsPerServer(concurrency());
}

DownloadPrefetch::~DownloadPrefetch() {
  for (const std::unique_ptr<Entry>& entry : entries_) Forget(*entry);
  if (--LivePrefetches() == 0) tilehaven::TransferPump::Instance().SetConnectionsPerServer(0);
}

void DownloadPrefetch::Forget(Entry& entry) {
  if (entry.taken) return;
  Registry().erase(entry.tempfile);
  if (entry.running()) entry.transfer.request->Abort();
  Settle(entry);
}

std::size_t DownloadPrefetch::running() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                [](const std::unique_ptr<Entry>& entry) { return !entry->taken && entry->running(); }));
}

void DownloadPrefetch::Advance(std::size_t current) {
  // Taken entries are the file downloads' now; finished ones keep only how they ended.
  std::erase_if(entries_, [](const std::unique_ptr<Entry>& entry) { return entry->taken; });
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (entry->running() && entry->transfer.request->isDone()) Settle(*entry);
  }
  if (concurrency() < 2 || list_ == nullptr) return;
  const std::size_t queueLimit = static_cast<std::size_t>(concurrency()) * kQueuedPerConnection;
  next_ = std::max(next_, current + 1);
  std::int64_t ahead = 0;
  for (std::size_t at = current + 1; at < next_ && at < list_->size(); ++at) ahead += std::max<std::int64_t>((*list_)[at].length, 0);
  for (std::size_t queued = running(); next_ < list_->size() && queued < queueLimit;) {
    const DownloadObjectInfo& file = (*list_)[next_];
    std::int64_t length = std::max<std::int64_t>(file.length, 0);
    if (ahead + length > budgetBytes()) break;
    ahead += length;
    ++next_;
    if (Eligible(file) && Start(file)) ++queued;
  }
}

bool DownloadPrefetch::Eligible(const DownloadObjectInfo& file) const {
  if (file.url.empty() || file.localfile.empty() || file.length <= 0) return false;
  if (Registry().contains(file.localfile + DownloadFileRequest::tempSuffix)) return false;
  // A download of that URL running elsewhere is appending to the same temporary file.
  return !AssetBundleManager::async_cache.contains(tilehaven::Format("DownloadFileRequest:{0}", file.url));
}

bool DownloadPrefetch::Start(const DownloadObjectInfo& file) {
  auto entry = std::make_unique<Entry>();
  entry->owner = TemporaryFileOwner{file.url, file.length, file.md5};
  entry->tempfile = file.localfile + DownloadFileRequest::tempSuffix;
  Transfer& transfer = entry->transfer;
  transfer.request = tilehaven::WebRequest::Get(file.url);
  try {
    ClaimedTemporaryFile claimed = OpenTemporaryFile(entry->tempfile, entry->owner);
    // Complete already: the file's own download finishes it at once.
    if (claimed.length() == file.length) return false;
    transfer.sidecar = claimed.sidecar();
    std::int64_t kept = claimed.length();
    transfer.handler = std::make_shared<DownloadHandlerFileRange>(entry->tempfile, claimed.Release(), kept, *transfer.request, file.length,
                                                                  kPrefetchReceiveBuffer);
  } catch (const std::exception&) {
    // The file's own download meets the same failure and reports it.
    return false;
  }
  transfer.request->SetDownloadHandler(transfer.handler);
  transfer.request->Send();
  Registry()[entry->tempfile] = entry.get();
  entries_.push_back(std::move(entry));
  return true;
}

}  // namespace OrvoABManager
