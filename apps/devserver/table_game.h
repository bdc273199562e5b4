// The sample hall's table: one person at seat 0, three bots of the server at seats 1 to 3.
//
// Rules kept trivially simple, since the table exists to exercise the shell: 136 tiles, 13 each,
// the person is always the dealer; in turn each seat draws one tile and discards one. A hand
// ends when a seat's 14 tiles are seven pairs (a win by self-draw) or the wall is exhausted. The
// bots keep pairs and throw the lowest single tile. Deals are shuffled from the connection's
// seed, the room and the hand number alone, so the same inputs deal the same hands.
// Messages are those of sample/proto/table.proto; Handle answers one message of the person
// with the frames to send back, in order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tilehaven::devserver {

struct TableFrame {
  std::uint32_t opcode;
  std::string payload;
};

class TableGame {
 public:
  static constexpr std::uint32_t kJoinTable = 1001, kDiscard = 1002;
  static constexpr std::uint32_t kDealt = 2001, kDrew = 2002, kDiscarded = 2003, kHandOver = 2004, kTableError = 2005;

  explicit TableGame(std::uint32_t seed) : seed_(seed) {}

  std::vector<TableFrame> Handle(std::uint32_t opcode, const std::string& payload);
  std::uint32_t handsDealt() const { return hand_; }

 private:
  using Hand = std::vector<std::uint32_t>;

  void Join(std::uint32_t room, const std::string& nickname, std::vector<TableFrame>& out);
  void Discard(std::uint32_t tile, std::vector<TableFrame>& out);
  // Seat `seat` draws; false when the hand ended with that draw (exhausted wall or a win).
  bool Draw(std::size_t seat, std::vector<TableFrame>& out);
  void EndHand(std::int32_t winner, const std::string& how, std::vector<TableFrame>& out);
  void Discarded(std::size_t seat, std::uint32_t tile, std::vector<TableFrame>& out);

  std::uint32_t seed_;
  std::uint32_t hand_ = 0;
  bool playing_ = false;
  std::vector<std::uint32_t> wall_;
  std::array<Hand, 4> hands_;
};

// True when the 14 tiles are seven pairs (four alike count as two pairs).
bool IsSevenPairs(std::vector<std::uint32_t> tiles);

}  // namespace tilehaven::devserver
