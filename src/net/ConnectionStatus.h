// ConnectionStatus: where a server connection stands, as Lua reads it.
#pragma once

#include <cstdint>

namespace OrvoGameLuaFramework {

enum class ConnectionStatus : std::int32_t {
  Connecting = 0,    // Connect has started opening the socket
  Connected = 1,     // the socket reported open
  Disconnected = 2,  // the start; also after a close was reported
  Error = 3,         // the socket reported an error
};

const char* ConnectionStatusName(ConnectionStatus status);

}  // namespace OrvoGameLuaFramework
