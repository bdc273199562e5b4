// WebSocketMsgTool: the 8-byte frame head game servers and the app put before every message.
//
// A frame is one binary WebSocket message: the payload length (signed 32-bit), the opcode
// (unsigned 32-bit), both little-endian, then the payload. On receipt the length is not read:
// the payload is whatever follows the head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/WebSocketMsg.h"

namespace OrvoGameLuaFramework {

class WebSocketMsgTool {
 public:
  static constexpr std::size_t PACK_HEAD_SIZE = 8;

  // A new frame of bytes.size() + 8 bytes. A payload longer than a signed 32-bit length can
  // say is std::length_error.
  static std::vector<std::uint8_t> Pack(std::uint32_t msgid, std::span<const std::uint8_t> bytes);
  // The opcode at offset 4 and a copy of bytes 8 to the end. A frame shorter than the head is
  // misuse: std::invalid_argument (callers check the size first).
  static WebSocketMsg UnPack(std::span<const std::uint8_t> datas);
};

}  // namespace OrvoGameLuaFramework
