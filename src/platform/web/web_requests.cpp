// Process-wide web request settings and the blocking HEAD request.
#include "platform/web/web_requests.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/process_reset.h"
#include "platform/web/transfer_pump.h"

namespace tilehaven {
namespace {

// Keeps the process-wide CA bundle path and transfer limits, and hands HEAD requests and transfer
// figures on to the transfer pump. Both settings live in function-local statics, built on first
// use, so they do not depend on static initialization order. Their setters also register the
// process reset that restores the defaults.
std::string& ConfiguredCaBundle() {
  static std::string path;
  return path;
}

TransferLimits& ConfiguredLimits() {
  static TransferLimits limits;
  return limits;
}

}  // namespace

void WebRequests::SetTransferLimits(const TransferLimits& limits) {
  // Checked before anything is stored, so a rejected call leaves the earlier limits in force.
  if (limits.connectTimeout.count() <= 0 || limits.lowSpeedBytesPerSecond <= 0 || limits.lowSpeedTime.count() <= 0) {
    throw std::invalid_argument("web transfer limits must be above zero");
  }
  // The static's initializer runs once, so repeated calls do not pile up reset callbacks.
  static const bool registered = (RegisterProcessReset([] { ConfiguredLimits() = TransferLimits{}; }), true);
  (void)registered;
  ConfiguredLimits() = limits;
}

const TransferLimits& WebRequests::transferLimits() { return ConfiguredLimits(); }

// The environment is read on each call that finds no configured path, so a path set in code wins.
std::string EffectiveCaBundle() {
  if (!ConfiguredCaBundle().empty()) return ConfiguredCaBundle();
  const char* fromEnvironment = std::getenv("TILEHAVEN_CA_BUNDLE");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

void WebRequests::SetCaBundle(std::string path) {
  static const bool registered = (RegisterProcessReset([] { ConfiguredCaBundle().clear(); }), true);
  (void)registered;
  ConfiguredCaBundle() = std::move(path);
}

// Gives only the configured path; one taken from the environment does not show here.
std::string WebRequests::caBundle() { return ConfiguredCaBundle(); }

HeadResponse WebRequests::Head(const std::string& url, std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) throw std::invalid_argument("WebRequests::Head needs a timeout above zero for " + url);
  std::shared_ptr<WebRequest> request = WebRequest::Head(url);
  return TransferPump::Instance().RunHead(request, timeout);
}

std::size_t WebRequests::activeCount() { return TransferPump::Instance().activeCount(); }
std::uint64_t WebRequests::connectionsOpened() { return TransferPump::Instance().connectionsOpened(); }

}  // namespace tilehaven
