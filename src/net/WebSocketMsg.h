// WebSocketMsg: one unpacked game-server frame, its opcode and a copy of its payload.
#pragma once

#include <cstdint>
#include <vector>

namespace OrvoGameLuaFramework {

struct WebSocketMsg {
  std::uint32_t opcode = 0;
  std::vector<std::uint8_t> data;
};

}  // namespace OrvoGameLuaFramework
