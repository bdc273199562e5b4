// The transfer pump: starting transfers, servicing them, completing their requests.
#include "platform/web/transfer_pump.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <stdexcept>

#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"
#include "platform/web/curl_transfer.h"
#include "platform/web/local_transfer.h"
#include "platform/web/request_target.h"
#include "platform/web/web_errors.h"

namespace tilehaven {
namespace {

// What one frame's poll reads of each local file; waiting between frames reads more.
constexpr std::size_t kLocalBytesPerPoll = 8 * 1024 * 1024;
// Smaller than a poll's share, so that WaitFor can check its deadline and give curl a turn after
// each step.
constexpr std::size_t kLocalSliceBytes = 1024 * 1024;

using SteadyClock = std::chrono::steady_clock;

std::unique_ptr<TransferPump>& Slot() {
  static std::unique_ptr<TransferPump> pump;
  return pump;
}

// Rounds up: 0.3 ms becomes 1, where rounding down would give 0 and make the callers' waits return
// at once and spin. The upper bound keeps the value within int.
int WholeMilliseconds(SteadyClock::duration duration) {
  double milliseconds = std::chrono::duration<double, std::milli>(duration).count();
  return static_cast<int>(std::clamp(std::ceil(milliseconds), 0.0, 1e9));
}

// Tells the sweep which transfers have lost their request, through completion or cancelling, and
// can be destroyed.
template <class T>
bool Detached(const std::unique_ptr<T>& transfer) {
  return transfer->request() == nullptr;
}

// A write to a socket whose peer has gone must fail with EPIPE, not end the process. Ignored once
// for the whole process, so that libcurl need not set and restore the handler around each of its
// calls (CURLOPT_NOSIGNAL); a handler the program installed itself is left in place.
void IgnoreBrokenPipes() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL && (current.sa_flags & SA_SIGINFO) == 0) {
    std::signal(SIGPIPE, SIG_IGN);
  }
}

}  // namespace

struct TransferPump::Curl {
  Curl() {
    // The static makes this run once per process, however many pumps are created after resets. A
    // failure is remembered too, and every later construction throws.
    static const bool initialised = (IgnoreBrokenPipes(), curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
    if (!initialised) throw std::runtime_error("libcurl could not be initialised");
    multi = curl_multi_init();
    if (multi == nullptr) throw std::runtime_error("curl_multi_init failed");
  }
  ~Curl() { curl_multi_cleanup(multi); }
  CURLM* multi;
};

// Nested pump work (a handler that sends a HEAD request, say) must not discard transfers that
// an outer loop still refers to; only the outermost operation sweeps.
class TransferPump::Operation {
 public:
  explicit Operation(TransferPump& pump) : pump_(pump) { ++pump_.depth_; }
  // Only the step from 1 to 0 sweeps; a nested operation going from 2 to 1 leaves the vectors
  // alone, so references held by the outer loop stay valid.
  ~Operation() {
    if (--pump_.depth_ == 0) pump_.Sweep();
  }

 private:
  TransferPump& pump_;
};

// ---- life -------------------------------------------------------------------------------

TransferPump& TransferPump::Instance() {
  std::unique_ptr<TransferPump>& slot = Slot();
  if (!slot) {
    // A static of its own because the slot is emptied by each reset and filled again later, while
    // the reset hook must be registered only once.
    static const bool registered = (RegisterProcessReset(&TransferPump::ResetProcessWide), true);
    (void)registered;
    slot.reset(new TransferPump());
  }
  return *slot;
}

TransferPump::TransferPump() : curl_(std::make_unique<Curl>()) {}

// finished_ holds raw pointers into curlTransfers_, so it is cleared first. The transfers go
// before curl_, whose destructor cleans up the multi handle they were added to.
TransferPump::~TransferPump() {
  AbortAll();
  if (Engine::exists()) Engine::Current().RemoveIoPump(*this);
  finished_.clear();
  localTransfers_.clear();
  curlTransfers_.clear();
}

void TransferPump::ResetProcessWide() {
  // Aborting while the slot is still filled means that code run by the completions and calling
  // Instance() gets this pump. During reset() the slot is already empty, and Instance() would
  // build a second one.
  if (Slot()) Slot()->AbortAll();
  Slot().reset();
}

void TransferPump::AbortAll() {
  auto abort = [](Transfer& transfer) {
    std::shared_ptr<WebRequest> alive = transfer.Lock();
    transfer.Complete(WebRequestResult::ConnectionError, web_errors::kAborted);
  };
  // An index loop, because a completion may start a new request and grow the vector, which would
  // invalidate iterators. The size is read again each time, so such newcomers are aborted as well.
  for (std::size_t i = 0; i < curlTransfers_.size(); ++i) abort(*curlTransfers_[i]);
  for (std::size_t i = 0; i < localTransfers_.size(); ++i) abort(*localTransfers_[i]);
}

void TransferPump::EnsurePolled() {
  Engine& engine = Engine::Current();
  const std::vector<IoPump*>& pumps = engine.internals().pumps;
  // Checked at each start since the current engine may differ from the one that polled before; the
  // search prevents registering twice with the same engine.
  if (std::find(pumps.begin(), pumps.end(), this) == pumps.end()) engine.AddIoPump(*this);
}

// ---- starting and stopping --------------------------------------------------------------

void TransferPump::Start(WebRequest& request) {
  EnsurePolled();
  Launch(request);
}

void TransferPump::Launch(WebRequest& request) {
  RequestTarget target = ClassifyRequestUrl(request.url());
  if (target.kind == TargetKind::Network) {
    auto transfer = std::make_unique<CurlTransfer>(request, EffectiveCaBundle());
    // Inside curl's callbacks the handle waits until curl_multi_perform has returned.
    if (CURLMcode code = insideCurl_ == 0 ? transfer->AddTo(curl_->multi) : CURLM_OK; code != CURLM_OK) {
      throw std::runtime_error("WebRequest: cannot start " + request.url() + ": " + curl_multi_strerror(code));
    }
    curlTransfers_.push_back(std::move(transfer));
  } else if (target.kind == TargetKind::LocalFile) {
    localTransfers_.push_back(std::make_unique<LocalTransfer>(request, target.path));
  } else {
    const char* error = target.kind == TargetKind::Malformed ? web_errors::kMalformedUrl : web_errors::kUnsupportedProtocol;
    // A URL that cannot be served still gets a transfer, one that only carries the error. The
    // caller thus sees the failure at a normal completion point and not from within Launch.
    localTransfers_.push_back(std::make_unique<LocalTransfer>(request, WebRequestResult::ConnectionError, error));
  }
  request.internals().stage = RequestStage::Running;
}

void TransferPump::Cancel(WebRequest::Impl& request) {
  // The transfer is only forgotten here; its easy handle leaves curl at the next sweep, which
  // also covers a cancel from inside one of curl's callbacks.
  if (request.transfer != nullptr) request.transfer->Detach();
}

// ---- servicing --------------------------------------------------------------------------

void TransferPump::Poll() {
  // Nothing in flight: curl would only look at its timers, for nothing.
  if (!busy() && finished_.empty()) return;
  // The order below matters: curl first moves data, buffered bytes then reach the handlers, and
  // only after that are finished requests completed, so a request does not complete ahead of its
  // body.
  Operation operation(*this);
  Perform();
  FlushCurl();
  ReadFinished();
  CompleteFinished();
  ServiceLocal(kLocalBytesPerPoll, true);
}

// Counts detached transfers too, unlike activeCount, because they still need a sweep.
bool TransferPump::busy() const { return !curlTransfers_.empty() || !localTransfers_.empty(); }

void TransferPump::WaitFor(std::chrono::nanoseconds timeout) {
  Operation operation(*this);
  SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  // Local reads fill the wait, with curl getting a turn between slices.
  while (SteadyClock::now() < deadline && LocalReading()) {
    // false holds back the completion: a file read to its end here waits for the next Poll.
    ServiceLocal(kLocalSliceBytes, false);
    if (!curlTransfers_.empty()) Perform();
  }
  SteadyClock::duration remaining = deadline - SteadyClock::now();
  if (remaining <= SteadyClock::duration::zero()) return;
  // Sleeps until a socket is ready or the time is up. Messages about transfers that end in the
  // Perform below stay queued in the multi handle until ReadFinished collects them.
  curl_multi_poll(curl_->multi, nullptr, 0, WholeMilliseconds(remaining), nullptr);
  Perform();
}

void TransferPump::Perform() {
  AddPending();
  int running = 0;
  // Callbacks run within curl_multi_perform; while the count is raised, Launch leaves new handles
  // out of the multi handle.
  ++insideCurl_;
  CURLMcode code = curl_multi_perform(curl_->multi, &running);
  --insideCurl_;
  if (code != CURLM_OK) ConsoleLog::Error(std::string("web requests: curl_multi_perform failed: ") + curl_multi_strerror(code));
  // Picks up requests that handlers started during the call, so that the following wait already
  // covers them.
  AddPending();
}

void TransferPump::AddPending() {
  for (std::size_t i = 0; i < curlTransfers_.size(); ++i) {
    CurlTransfer& transfer = *curlTransfers_[i];
    if (transfer.added() || transfer.request() == nullptr) continue;
    // Nobody is there to catch an exception at this point, unlike in Launch, so a failed add ends
    // the request with an error.
    if (CURLMcode code = transfer.AddTo(curl_->multi); code != CURLM_OK) {
      std::shared_ptr<WebRequest> alive = transfer.Lock();
      transfer.Complete(WebRequestResult::ConnectionError, std::string("Network error: ") + curl_multi_strerror(code));
    }
  }
}

void TransferPump::FlushCurl() {
  for (std::size_t i = 0; i < curlTransfers_.size(); ++i) {
    CurlTransfer& transfer = *curlTransfers_[i];
    std::shared_ptr<WebRequest> alive = transfer.Lock();
    // Flush returning false means the handler refused the data. The request is tested after it,
    // because the handler may have cancelled, and RefusalText needs an attached request.
    if (!alive || transfer.Flush() || transfer.request() == nullptr) continue;
    transfer.Complete(WebRequestResult::DataProcessingError, transfer.request()->RefusalText());
  }
}

void TransferPump::ReadFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(curl_->multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlTransfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // The result code is copied out because curl owns the message and may reuse it. The entry may
    // outlast this call: RunHead collects other requests' results and leaves them for Poll.
    if (transfer != nullptr) finished_.emplace_back(transfer, static_cast<int>(message->data.result));
  }
}

void TransferPump::CompleteFinished() {
  // The list is moved out first, so finished_ can change while completions run. The pointers stay
  // valid, as the caller's Operation holds back the sweep.
  std::vector<std::pair<CurlTransfer*, int>> finished = std::exchange(finished_, {});
  for (auto& [transfer, code] : finished) FinishCurl(*transfer, code);
}

// Finish yields the number of connections this transfer opened, which is 0 when it reused one, and
// that feeds connectionsOpened_. Detaching afterwards marks the transfer for the sweep.
void TransferPump::FinishCurl(CurlTransfer& transfer, int code) {
  std::shared_ptr<WebRequest> alive = transfer.Lock();
  connectionsOpened_ += static_cast<std::uint64_t>(transfer.Finish(static_cast<CURLcode>(code)));
  transfer.Detach();
}

// Files that only wait for completion do not count; otherwise WaitFor would loop until its
// deadline with nothing to read.
bool TransferPump::LocalReading() const {
  return std::any_of(localTransfers_.begin(), localTransfers_.end(),
                     [](const auto& transfer) { return transfer->request() != nullptr && !transfer->readyToComplete(); });
}

// The budget applies to each file, not to all together: three large files at 8 MiB each can read
// 24 MiB in one poll.
void TransferPump::ServiceLocal(std::size_t budget, bool complete) {
  for (std::size_t i = 0; i < localTransfers_.size(); ++i) {
    LocalTransfer& transfer = *localTransfers_[i];
    std::shared_ptr<WebRequest> alive = transfer.Lock();
    if (!alive) continue;
    if (!transfer.readyToComplete()) transfer.Read(budget);
    // Tested again after Read, which may have reached the end, failed, or lost its request to a
    // cancel.
    if (complete && transfer.request() != nullptr && transfer.readyToComplete()) transfer.Finish();
  }
}

void TransferPump::Sweep() {
  // Must come first: the test follows raw pointers to transfers that the next line destroys.
  std::erase_if(finished_, [](const auto& entry) { return entry.first->request() == nullptr; });
  std::erase_if(curlTransfers_, Detached<CurlTransfer>);
  std::erase_if(localTransfers_, Detached<LocalTransfer>);
}

// ---- the blocking HEAD ------------------------------------------------------------------

HeadResponse TransferPump::RunHead(const std::shared_ptr<WebRequest>& request, std::chrono::milliseconds timeout) {
  // Waiting here inside another operation would block that operation and could re-enter curl from
  // its callback, so depth_ must be 0.
  if (depth_ > 0) throw std::logic_error("WebRequests::Head cannot be called from inside a download handler: " + request->url());
  Operation operation(*this);
  request->SetTimeout(timeout);
  // Launch, not Start: this loop drives the transfer itself, so no engine has to poll the pump.
  Launch(*request);
  Transfer* ours = request->internals().transfer;
  SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  while (!request->isDone()) {
    // Asked before waiting, so a local file, whose HEAD is ready as soon as it is opened, returns
    // without sleeping.
    if (CompleteOwn(ours)) break;
    SteadyClock::duration remaining = deadline - SteadyClock::now();
    if (remaining <= SteadyClock::duration::zero()) {
      // curl enforces the same bound; this only guards against it overshooting.
      Cancel(request->internals());
      request->internals().Complete(WebRequestResult::ConnectionError, web_errors::kTimeout);
      break;
    }
    curl_multi_poll(curl_->multi, nullptr, 0, WholeMilliseconds(remaining), nullptr);
    // Perform moves data for all transfers on the multi handle, so other downloads progress
    // meanwhile, but only our own request is completed here.
    Perform();
    ReadFinished();
  }
  const WebRequest::Impl& impl = request->internals();
  return {impl.result, impl.responseCode, impl.contentLength, impl.error};
}

// Completes just the given transfer, found by address; results of others stay in finished_.
// Returns false while ours is still running.
bool TransferPump::CompleteOwn(Transfer* ours) {
  for (std::size_t i = 0; i < localTransfers_.size(); ++i) {
    LocalTransfer& transfer = *localTransfers_[i];
    if (&transfer != ours || !transfer.readyToComplete()) continue;
    transfer.Finish();
    return true;
  }
  auto entry = std::find_if(finished_.begin(), finished_.end(), [&](const auto& item) { return item.first == ours; });
  if (entry == finished_.end()) return false;
  // Copied before the erase, which invalidates the entry.
  auto [transfer, code] = *entry;
  finished_.erase(entry);
  FinishCurl(*transfer, code);
  return true;
}

void TransferPump::SetConnectionsPerServer(int limit) {
  // Negative limits become 0, which curl takes as no limit.
  curl_multi_setopt(curl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(std::max(limit, 0)));
}

// ---- figures ----------------------------------------------------------------------------

std::size_t TransferPump::activeCount() const {
  // Cancelled or completed transfers that still await the sweep are left out.
  auto attached = [](const auto& transfer) { return transfer->request() != nullptr; };
  return static_cast<std::size_t>(std::count_if(curlTransfers_.begin(), curlTransfers_.end(), attached) +
                                  std::count_if(localTransfers_.begin(), localTransfers_.end(), attached));
}

}  // namespace tilehaven
