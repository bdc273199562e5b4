// The process-wide default settings of WebSocket clients.
#include "platform/websocket/websocket_settings.h"

#include <utility>

#include "platform/process_reset.h"

namespace tilehaven {
namespace {

// Keeps one settings object for the process, built on first use. Reading and replacing the
// defaults both reach it through one accessor, which also registers its reset.
WebSocketSettings& Current() {
  static WebSocketSettings settings;
  // The comma expression makes the registration a static initialiser, so it runs once.
  static const bool registered = (RegisterProcessReset([] { settings = WebSocketSettings(); }), true);
  (void)registered;
  return settings;
}

}  // namespace

const WebSocketSettings& WebSocketSettings::Defaults() { return Current(); }

void WebSocketSettings::SetDefaults(WebSocketSettings settings) { Current() = std::move(settings); }

}  // namespace tilehaven
