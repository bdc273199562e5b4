// DownloadPrefetch: the files after a list's current one, fetched early into their ".tempFile"s.
//
// A list download (DownloadFilesRequest) finishes its files strictly in list order, one current
// DownloadFileRequest at a time. Its prefetch starts the web requests of the files after the
// current one early, on the same frame loop: the transfer pump runs them side by side on libcurl's
// multi handle (keep-alive connections reused, HTTP/2 streams where the server offers them), with at
// most `concurrency` connections to one server while any prefetch lives, and never further ahead of
// the current file than `budgetBytes` of listed lengths. Only files of a known length are
// prefetched: without one a temporary file can neither be resumed nor recognised as complete.
//
// A prefetch fills nothing but its file's temporary file, through the DownloadHandlerFileRange an
// ordinary download uses (resuming, keeping the file a prefix of the server's); it moves nothing
// into place and shows no figure. Its transfer is the file's transfer: when a DownloadFileRequest
// of that file starts, it takes the prefetch over (Take) and carries on as if it had sent the
// request itself, so a file prefetched completely finishes in the step the list reaches it. A
// prefetch that failed leaves its partial temporary file, which the file's own attempt then
// resumes (a 416 answer, or a part that does not continue the file, deletes it first, as the
// download does). Destroying the prefetch (the list finished, failed or was stopped)
// aborts every prefetch still running: no transfer of the list outlives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/records/DownloadObjectInfo.h"
#include "resources/temporary_file_claim.h"

namespace tilehaven {
class WebRequest;
}

namespace OrvoABManager {

class DownloadHandlerFileRange;

class DownloadPrefetch {
 public:
  static constexpr int default_concurrency = 8;
  static constexpr std::int64_t default_budget_bytes = 64 * 1024 * 1024;

  // Process-wide (the app setting "download_concurrency"); a concurrency of 1 prefetches nothing.
  // Throws std::invalid_argument for a concurrency below 1 or a negative budget.
  static void Configure(int concurrency, std::int64_t budgetBytes = default_budget_bytes);
  static int concurrency();
  static std::int64_t budgetBytes();

  // A prefetch taken over by the file's own download: its transfer while it runs, else how it ended.
  struct Transfer {
    std::shared_ptr<tilehaven::WebRequest> request;  // sent and still running; none once it ended
    std::shared_ptr<DownloadHandlerFileRange> handler;
    std::string error;          // how it ended: empty = the whole answer is in the temporary file
    std::int64_t bytes = 0;     // bytes in the temporary file when it ended
    bool rangeRefused = false;  // the server answered another part than asked: the file was deleted
    bool sidecar = false;       // the temporary file's record is a sidecar
  };
  // The prefetch of `tempfile` for `owner` (URL, length, MD5), if one was started; it is no longer
  // the prefetch's. One for another owner of the same file is aborted instead: none.
  static std::optional<Transfer> Take(const std::string& tempfile, const TemporaryFileOwner& owner);

  explicit DownloadPrefetch(std::shared_ptr<std::vector<DownloadObjectInfo>> list);
  ~DownloadPrefetch();
  DownloadPrefetch(const DownloadPrefetch&) = delete;
  DownloadPrefetch& operator=(const DownloadPrefetch&) = delete;

  // The list is at entry `current`: forgets finished prefetches and starts those of the entries
  // after it that the limits allow.
  void Advance(std::size_t current);
  // Prefetches started and still on their way.
  std::size_t running() const;

 private:
  struct Entry;
  // The prefetches not yet taken over, by temporary file: a file's own download looks here first.
  static std::map<std::string, Entry*>& Registry();
  bool Eligible(const DownloadObjectInfo& file) const;
  bool Start(const DownloadObjectInfo& file);
  // Keeps how a finished prefetch ended and lets go of its transfer.
  static void Settle(Entry& entry);
  void Forget(Entry& entry);

  std::shared_ptr<std::vector<DownloadObjectInfo>> list_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::size_t next_ = 0;  // the first entry not yet considered
};

}  // namespace OrvoABManager
