// What a game connection of the dev server does, chosen per connection by its URL's query.
//
//   mode=echo        send every received binary message back (the default; so a heartbeat,
//                    opcode 3119, is answered with itself)
//   mode=silent      send nothing, whatever comes (a close frame is still answered)
//   mode=table       play the sample hall's table (table_game.h) with the messages received
//   seed=N           the table's deal seed (default 1)
//   heartbeat=MS     also send a heartbeat frame (opcode 3119, no payload) every MS ms
//   raw=HEX          right after opening, send these bytes as one binary message (repeatable;
//                    for frames shorter than the head or with a wrong length field)
//   text=TEXT        right after opening, send TEXT as a text message (repeatable)
//   burst=N          right after opening, send N frames of opcode `opcode` (default 1000);
//                    payload the frame's number "1".."N", or `size` patterned bytes
//   blast=1          write the burst as ready-made frames in large writes (uncompressed, every
//                    frame the first one), so that the server outpaces any client (benchmarks)
//   ack=N            after N received binary messages send one frame of opcode 1, no payload
//   fragment=BYTES   write every message in fragments of at most BYTES payload bytes
//   close=CODE       close with CODE and `reason` after `after` received messages (default 0:
//                    right after the opening sends)
//   drop=1           drop the TCP connection without a close frame, likewise after `after`
//   deflate=0        decline permessage-deflate
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "url_path.h"

namespace tilehaven::devserver {

struct GameBehaviour {
  bool echo = true;
  bool table = false;
  std::uint32_t seed = 1;
  std::uint32_t heartbeatMilliseconds = 0;  // 0: none
  std::vector<std::string> raw;             // binary messages, decoded from hex
  std::vector<std::string> texts;
  std::uint32_t burst = 0;
  std::uint32_t burstOpcode = 1000;
  std::optional<std::size_t> burstSize;
  bool blast = false;
  std::uint32_t ack = 0;     // 0: none
  std::size_t fragment = 0;  // 0: whole messages
  std::optional<std::uint16_t> closeCode;
  std::string closeReason;
  bool drop = false;
  std::uint32_t after = 0;
  bool deflate = true;
};

// Throws std::invalid_argument naming the parameter for an unknown name or a bad value.
GameBehaviour ParseGameBehaviour(const QueryParameters& query);

}  // namespace tilehaven::devserver
