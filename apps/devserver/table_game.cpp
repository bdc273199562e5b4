// The sample table's rules and its bots.
#include "table_game.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "table_wire.h"

namespace tilehaven::devserver {
namespace {

// Plays a hand as a state machine driven by the person's messages, with each call to Handle
// collecting the resulting frames in order. Joining deals and draws for seat 0; a discard then
// plays the three bots and draws for seat 0 again, so between calls of a running hand the person
// holds 14 tiles. playing_ decides which of the two messages is accepted, and EndHand clears it.
const std::array<const char*, 3> kBotNames = {"南风机器人", "西风机器人", "北风机器人"};

// Four copies of each tile: 3 suits of 9 ranks give 108 and 7 honours give 28, 136 in all. The
// codes 0, 10, 20 and 30 are no tiles.
std::vector<std::uint32_t> FullWall() {
  std::vector<std::uint32_t> wall;
  for (std::uint32_t suit : {0u, 10u, 20u}) {
    for (std::uint32_t rank = 1; rank <= 9; ++rank) wall.insert(wall.end(), 4, suit + rank);
  }
  for (std::uint32_t honour = 31; honour <= 37; ++honour) wall.insert(wall.end(), 4, honour);
  return wall;
}

// Fisher-Yates on the raw engine output: std::shuffle's result differs between libraries.
void Shuffle(std::vector<std::uint32_t>& wall, std::uint32_t seed) {
  std::mt19937 engine(seed);
  // The wall must not be empty, or size() - 1 would wrap around.
  for (std::size_t i = wall.size() - 1; i > 0; --i) std::swap(wall[i], wall[engine() % (i + 1)]);
}

TableFrame Error(const std::string& reason) { return {TableGame::kTableError, WireWriter().Text(1, reason).bytes()}; }

// The lowest tile held once (else the lowest of all): what a bot that keeps pairs throws.
std::uint32_t BotChoice(const std::vector<std::uint32_t>& hand) {
  // The hand is sorted, so the first match is the lowest. An odd count also covers three alike: 1
  // 1 2 2 2 5 throws a 2. Fourteen tiles with even counts only would already have won in Draw.
  for (std::uint32_t tile : hand) {
    if (std::count(hand.begin(), hand.end(), tile) % 2 == 1) return tile;
  }
  return hand.front();
}

}  // namespace

bool IsSevenPairs(std::vector<std::uint32_t> tiles) {
  if (tiles.size() != 14) return false;
  std::sort(tiles.begin(), tiles.end());
  for (std::size_t i = 0; i < tiles.size(); i += 2) {
    if (tiles[i] != tiles[i + 1]) return false;
  }
  return true;
}

std::vector<TableFrame> TableGame::Handle(std::uint32_t opcode, const std::string& payload) {
  std::vector<TableFrame> out;
  WireFields fields;
  try {
    fields = WireFields::Read(payload);
  } catch (const std::invalid_argument& error) {
    return {Error(std::string("message ") + std::to_string(opcode) + " does not decode: " + error.what())};
  }
  if (opcode == kJoinTable) {
    Join(static_cast<std::uint32_t>(fields.VarintOr(1, 0)), fields.TextOr(2, "玩家"), out);
  } else if (opcode == kDiscard) {
    Discard(static_cast<std::uint32_t>(fields.VarintOr(1, 0)), out);
  } else {
    out.push_back(Error("no such message: " + std::to_string(opcode)));
  }
  return out;
}

void TableGame::Join(std::uint32_t room, const std::string& nickname, std::vector<TableFrame>& out) {
  if (playing_) return out.push_back(Error("a hand is being played"));
  playing_ = true;
  ++hand_;
  wall_ = FullWall();
  // The unsigned arithmetic wraps, and hand_ has just been raised, so the next hand in the same
  // room gets another seed.
  Shuffle(wall_, seed_ * 1000003u + room * 7919u + hand_);
  for (Hand& hand : hands_) {
    // Four hands of 13 take 52 tiles off the back and leave 84, the count sent with the deal. Draw
    // needs the hands sorted for its insertion.
    hand.assign(wall_.end() - 13, wall_.end());
    wall_.resize(wall_.size() - 13);
    std::sort(hand.begin(), hand.end());
  }
  WireWriter dealt;
  dealt.Varint(1, hand_).Packed(2, hands_[0]).Varint(3, wall_.size()).Text(4, nickname);
  for (const char* bot : kBotNames) dealt.Text(4, bot);
  out.push_back({kDealt, dealt.bytes()});
  Draw(0, out);
}

void TableGame::Discard(std::uint32_t tile, std::vector<TableFrame>& out) {
  if (!playing_) return out.push_back(Error("no hand is being played: join the table first"));
  Hand& hand = hands_[0];
  auto held = std::find(hand.begin(), hand.end(), tile);
  // Checked before anything changes, so a refused discard leaves the hand and the turn as they
  // were.
  if (held == hand.end()) return out.push_back(Error("tile " + std::to_string(tile) + " is not in your hand"));
  hand.erase(held);
  Discarded(0, tile, out);
  for (std::size_t seat = 1; seat < 4; ++seat) {
    // A bot's win or an empty wall has already sent the final frame, so the remaining seats must
    // not play.
    if (!Draw(seat, out)) return;
    std::uint32_t thrown = BotChoice(hands_[seat]);
    hands_[seat].erase(std::find(hands_[seat].begin(), hands_[seat].end(), thrown));
    Discarded(seat, thrown, out);
  }
  Draw(0, out);
}

bool TableGame::Draw(std::size_t seat, std::vector<TableFrame>& out) {
  if (wall_.empty()) {
    EndHand(-1, "流局", out);
    return false;
  }
  std::uint32_t tile = wall_.back();
  wall_.pop_back();
  Hand& hand = hands_[seat];
  hand.insert(std::upper_bound(hand.begin(), hand.end(), tile), tile);
  // A bot's tile is sent as 0, so the person learns that it drew but not what.
  out.push_back({kDrew, WireWriter().Varint(1, seat).Varint(2, seat == 0 ? tile : 0).Varint(3, wall_.size()).bytes()});
  if (!IsSevenPairs(hand)) return true;
  EndHand(static_cast<std::int32_t>(seat), "七对自摸", out);
  return false;
}

void TableGame::Discarded(std::size_t seat, std::uint32_t tile, std::vector<TableFrame>& out) {
  out.push_back({kDiscarded, WireWriter().Varint(1, seat).Varint(2, tile).bytes()});
}

void TableGame::EndHand(std::int32_t winner, const std::string& how, std::vector<TableFrame>& out) {
  playing_ = false;
  WireWriter over;
  over.Signed(1, winner).Text(2, how);
  // A drawn hand has winner -1, which must not be used as an index.
  if (winner >= 0) over.Packed(3, hands_[static_cast<std::size_t>(winner)]);
  out.push_back({kHandOver, over.bytes()});
}

}  // namespace tilehaven::devserver
