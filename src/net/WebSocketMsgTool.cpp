// Packing and unpacking of the 8-byte frame head.
#include "net/WebSocketMsgTool.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace OrvoGameLuaFramework {
namespace {

// Shifting rather than copying memory makes the byte order the same on any host: 300 is written as
// 2C 01 00 00.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* at) {
  std::uint32_t value = 0;
  // The cast comes before the shift because a bare byte promotes to int, where a top byte of 128
  // or more would reach the sign bit.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<std::uint8_t> WebSocketMsgTool::Pack(std::uint32_t msgid, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("WebSocketMsgTool.Pack: a payload of " + std::to_string(bytes.size()) +
                            " bytes is longer than the frame's 32-bit length can say");
  }
  // A payload of 3 bytes gives an 11-byte frame; an empty one gives the head alone.
  std::vector<std::uint8_t> frame(PACK_HEAD_SIZE + bytes.size());
  PutLittleEndian(frame.data(), static_cast<std::uint32_t>(bytes.size()));
  PutLittleEndian(frame.data() + 4, msgid);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(frame.data() + PACK_HEAD_SIZE, bytes.data(), bytes.size());
  return frame;
}

WebSocketMsg WebSocketMsgTool::UnPack(std::span<const std::uint8_t> datas) {
  // This guards the read at offset 4 and the iterator step below. Exactly 8 bytes passes and gives
  // an empty payload.
  if (datas.size() < PACK_HEAD_SIZE) {
    throw std::invalid_argument("WebSocketMsgTool.UnPack: a frame of " + std::to_string(datas.size()) +
                                " bytes is shorter than the 8-byte head");
  }
  WebSocketMsg message;
  message.opcode = GetLittleEndian(datas.data() + 4);
  message.data.assign(datas.begin() + PACK_HEAD_SIZE, datas.end());
  return message;
}

}  // namespace OrvoGameLuaFramework
