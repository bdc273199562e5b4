// One HTTP exchange in plain types: the request as received and the reply decided for it.
//
// The request handler works on these so that only the connection code needs Boost.Beast.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "byte_range.h"
#include "game_behaviour.h"
#include "unique_fd.h"

namespace tilehaven::devserver {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as received, query included
  HeaderFields fields;
  std::string body;
  bool websocket_upgrade = false;

  // The value of a header field (names compared case-insensitively); empty when absent.
  std::string Field(std::string_view name) const;
};

// The content a reply draws its body from: bytes in memory or an open file, never loaded whole.
class Entity {
 public:
  Entity() = default;
  explicit Entity(std::string bytes);
  Entity(UniqueFd file, std::uint64_t size);

  std::uint64_t size() const { return size_; }
  // Copies up to `count` bytes from `position`; throws std::runtime_error when the file fails.
  std::size_t Read(std::uint64_t position, char* into, std::size_t count) const;

 private:
  std::variant<std::string, UniqueFd> source_;
  std::uint64_t size_ = 0;
};

struct Reply {
  int status = 200;
  std::string content_type;
  HeaderFields fields;  // beyond Content-Type and Content-Length
  Entity entity;
  ByteRange sent;                           // the part of the entity that forms the body
  bool with_body = true;                    // false for HEAD and for statuses without a body
  std::optional<std::uint64_t> drop_after;  // close the connection after this many body bytes
  std::optional<std::uint64_t> flip_at;     // entity offset of the byte sent inverted
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds trickle{0};  // pause between body bytes, sent one at a time
  std::optional<GameBehaviour> game;     // a WebSocket upgrade taken over as a game connection
};

}  // namespace tilehaven::devserver
