// The transfer pump: one libcurl multi handle and the local file reads, driven by the frame loop.
//
// Every web request runs here. The pump is the frame loop's I/O pump: Poll (each frame) runs
// curl_multi_perform, hands buffered data to handlers, reads finished transfers and completes
// their requests; WaitFor (while the loop waits for the next frame) sleeps in curl_multi_poll
// and moves data, so transfers go at network speed whatever the frame rate, but completes
// nothing: completions are always seen at the start of a frame. Connections stay in the multi
// handle's cache and are reused by later requests to the same host.
//
// One thread only. libcurl must not be re-entered from its own callbacks, so work that a
// handler causes there (cancelling a transfer, starting a request) waits until
// curl_multi_perform has returned.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/io_pump.h"
#include "platform/web/web_requests.h"

namespace tilehaven {

class CurlTransfer;
class LocalTransfer;
class Transfer;

// The CA bundle requests use: the configured one, else $TILEHAVEN_CA_BUNDLE, else empty (the
// system's store).
std::string EffectiveCaBundle();

class TransferPump final : public IoPump {
 public:
  // The process's pump, created on first use; the process reset tears it down.
  static TransferPump& Instance();
  ~TransferPump() override;

  // Starts the request's transfer and makes sure the current engine polls the pump.
  void Start(WebRequest& request);
  // Stops the request's transfer without completing the request.
  void Cancel(WebRequest::Impl& request);
  HeadResponse RunHead(const std::shared_ptr<WebRequest>& request, std::chrono::milliseconds timeout);

  void Poll() override;
  bool busy() const override;
  void WaitFor(std::chrono::nanoseconds timeout) override;

  // At most this many connections to one server (host and port) at once, 0 for no limit (the
  // default); requests beyond it wait in the pump until one is free. Takes effect at once.
  void SetConnectionsPerServer(int limit);

  std::size_t activeCount() const;
  std::uint64_t connectionsOpened() const { return connectionsOpened_; }

 private:
  struct Curl;
  class Operation;
  TransferPump();
  void EnsurePolled();
  void Launch(WebRequest& request);
  void AbortAll();
  void Perform();
  void AddPending();
  void FlushCurl();
  void ReadFinished();
  void CompleteFinished();
  void FinishCurl(CurlTransfer& transfer, int code);
  bool LocalReading() const;
  void ServiceLocal(std::size_t budget, bool complete);
  bool CompleteOwn(Transfer* ours);
  void Sweep();
  static void ResetProcessWide();

  std::unique_ptr<Curl> curl_;
  std::vector<std::unique_ptr<CurlTransfer>> curlTransfers_;
  std::vector<std::unique_ptr<LocalTransfer>> localTransfers_;
  std::vector<std::pair<CurlTransfer*, int>> finished_;  // done in curl, request not completed yet
  int insideCurl_ = 0;                                   // inside curl_multi_perform, where curl must not be re-entered
  int depth_ = 0;                                        // nested pump operations
  std::uint64_t connectionsOpened_ = 0;
};

}  // namespace tilehaven
