// The dev server's table mode: the sample hall's game server. Its frames are checked against the
// sample's schema with protoc, its deals against the seed, and what it refuses against the rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/WebSocketMsgTool.h"
#include "platform/websocket/websocket_client.h"
#include "support/dev_server.h"
#include "support/engine_fixture.h"
#include "support/shell_command.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

using namespace std::chrono_literals;
using OrvoGameLuaFramework::WebSocketMsg;
using OrvoGameLuaFramework::WebSocketMsgTool;

// In these tests the client sends the opcodes from 1001 and the server answers with those from
// 2001.
constexpr std::uint32_t kJoin = 1001, kDiscard = 1002, kDealt = 2001, kDrew = 2002, kDiscarded = 2003, kHandOver = 2004, kTableError = 2005;

// Protobuf bytes of a message with varint fields (field number, value) and one optional text field.
std::string Varints(std::vector<std::pair<int, unsigned>> fields, int textField = 0, const std::string& text = {}) {
  std::string bytes;
  auto varint = [&bytes](std::uint64_t value) {
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 gives AC,
    // then 300 >> 7 = 2 gives 02.
    for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>(value | 0x80));
    bytes.push_back(static_cast<char>(value));
  };
  for (auto [field, value] : fields) {
    // The key is the field number shifted by three, with wire type 0 for a varint in the low bits:
    // field 1 gives 08.
    varint(static_cast<std::uint64_t>(field) << 3);
    varint(value);
  }
  if (textField != 0) {
    // Wire type 2 announces a length and then that many bytes; field 2 gives 2 << 3 | 2 = 0x12.
    // The length counts bytes, not characters, so 东风 counts as 6.
    varint(static_cast<std::uint64_t>(textField) << 3 | 2);
    varint(text.size());
    bytes += text;
  }
  return bytes;
}

// Plays against a real server process over WebSocket. Frames from the server wait as pending
// events until Frames runs the engine; the handlers then unpack them into received, from which
// Exchange hands them to the test. Decoded turns a payload into text that the tests can search.
class TableTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server = std::make_unique<test::DevServer>("", std::vector<std::string>{"--game"});
  }

  // Opens a table connection and waits until it is open.
  std::unique_ptr<WebSocketClient> Open(const std::string& query) {
    // The query is appended to an existing one, so it has to be empty or begin with an ampersand,
    // as in "&seed=7".
    auto client = std::make_unique<WebSocketClient>(server->WebSocketUrl("/game?mode=table" + query));
    bool opened = false;
    client->SetHandlers({[&opened] { opened = true; },
                         [this](std::vector<std::uint8_t> frame) { received.push_back(WebSocketMsgTool::UnPack(frame)); },
                         [](std::uint16_t, const std::string&) {}, [](const std::string&) {}});
    client->Open();
    // Events of earlier connections may come first.
    for (int frame = 0; frame < 100 && !opened; ++frame) {
      WebSocketIo::AwaitPendingEvents(1, 100ms);
      Frames(1);
    }
    EXPECT_TRUE(opened);
    // The first handlers hold a reference to the local variable opened, which ends with this
    // function, so they are replaced before the client is returned.
    client->SetHandlers({[] {}, [this](std::vector<std::uint8_t> frame) { received.push_back(WebSocketMsgTool::UnPack(frame)); },
                         [](std::uint16_t, const std::string&) {}, [](const std::string&) {}});
    return client;
  }
  // Sends one message and returns the `count` frames that answer it.
  std::vector<WebSocketMsg> Exchange(WebSocketClient& client, std::uint32_t opcode, const std::string& payload, std::size_t count) {
    client.Send(WebSocketMsgTool::Pack(opcode, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size())));
    // Waits until that many events are pending, then lets one engine frame deliver them. After a
    // timeout the test goes on with whatever came, so callers check the size before they index.
    EXPECT_TRUE(WebSocketIo::AwaitPendingEvents(count, 10s)) << WebSocketIo::pendingEvents() << " of " << count;
    Frames(1);
    // Empties the member at the same time, so the next exchange starts without old frames.
    return std::exchange(received, {});
  }
  // protoc's text form of a payload as the message `type` of sample/proto/table.proto.
  std::string Decoded(const std::string& type, const WebSocketMsg& message) {
    // Passed through a file because a payload may hold zero bytes and quotes, which do not survive
    // a shell command line. Each call overwrites the last payload.
    test::WriteFile(folder.path() / "payload", std::string(message.data.begin(), message.data.end()));
    std::filesystem::path proto = test::SourceDir() / "sample" / "proto";
    return test::RunShell("protoc --proto_path=" + test::Quote(proto.string()) + " --decode=table." + type + " table.proto < " +
                          test::Quote((folder.path() / "payload").string()));
  }

  std::unique_ptr<test::DevServer> server;
  std::vector<WebSocketMsg> received;
  test::TemporaryFolder folder;
};

TEST_F(TableTest, AJoinDealsThirteenTilesAndDrawsTheFourteenthAsTheSchemaSays) {
  auto client = Open("&seed=7");
  // Field 1 is the room and field 2 the player's name; the two answers are the deal and seat 0's
  // first draw.
  std::vector<WebSocketMsg> answer = Exchange(*client, kJoin, Varints({{1, 3}}, 2, "东风"), 2);
  ASSERT_EQ(answer.size(), 2u);
  ASSERT_EQ(answer[0].opcode, kDealt);
  std::string dealt = Decoded("Dealt", answer[0]);
  EXPECT_NE(dealt.find("hand: 1\n"), std::string::npos) << dealt;
  EXPECT_NE(dealt.find("wall: 84\n"), std::string::npos) << "136 tiles less four hands of 13\n" << dealt;
  // protoc prints bytes outside ASCII as octal escapes: 东 is E4 B8 9C, hence 344 270 234.
  EXPECT_NE(dealt.find("players: \"\\344\\270\\234\\351\\243\\216\"\n"), std::string::npos) << "seat 0 is the player: 东风\n" << dealt;
  std::size_t tiles = 0;
  // The text form repeats the field's name for each tile, so counting the name counts the tiles.
  for (std::size_t at = dealt.find("tiles: "); at != std::string::npos; at = dealt.find("tiles: ", at + 1)) ++tiles;
  EXPECT_EQ(tiles, 13u) << dealt;
  ASSERT_EQ(answer[1].opcode, kDrew);
  std::string drew = Decoded("Drew", answer[1]);
  EXPECT_NE(drew.find("tile: "), std::string::npos) << drew;
  // One tile fewer than the 84 left after the deal.
  EXPECT_NE(drew.find("wall: 83\n"), std::string::npos) << drew;
  EXPECT_EQ(drew.find("seat: "), std::string::npos) << "seat 0, the default, is not on the wire\n" << drew;
}

TEST_F(TableTest, TheSeedTheRoomAndTheHandAloneDecideTheDeal) {
  // Opens a new connection for each deal, so it is the first hand of its connection that is
  // compared. An empty result stands for no answer; the unequal checks below fail if every deal
  // came back empty.
  auto Deal = [this](const std::string& query, unsigned room) {
    auto client = Open(query);
    std::vector<WebSocketMsg> answer = Exchange(*client, kJoin, Varints({{1, room}}), 2);
    return answer.empty() ? std::vector<std::uint8_t>{} : answer[0].data;
  };
  std::vector<std::uint8_t> first = Deal("&seed=7", 3);
  EXPECT_EQ(Deal("&seed=7", 3), first);
  EXPECT_NE(Deal("&seed=8", 3), first);
  EXPECT_NE(Deal("&seed=7", 4), first);
}

TEST_F(TableTest, AHandPlayedToItsEndAndWhatTheTableRefuses) {
  auto client = Open("");
  // Returns a fixed text for any other answer, so the search at the caller fails and an empty
  // answer is not indexed.
  auto Error = [this](const std::vector<WebSocketMsg>& answer) {
    if (answer.size() != 1 || answer[0].opcode != kTableError) return std::string("not one TableError");
    return Decoded("TableError", answer[0]);
  };
  EXPECT_NE(Error(Exchange(*client, kDiscard, Varints({{1, 1}}), 1)).find("no hand is being played"), std::string::npos);
  // An empty payload is a valid message whose fields all have their defaults.
  std::vector<WebSocketMsg> dealt = Exchange(*client, kJoin, {}, 2);
  ASSERT_EQ(dealt.size(), 2u);
  // The refusals from here on must leave the hand as it was, since the loop below still discards
  // the tile drawn at the deal.
  EXPECT_NE(Error(Exchange(*client, kJoin, {}, 1)).find("a hand is being played"), std::string::npos);
  EXPECT_NE(Error(Exchange(*client, kDiscard, Varints({{1, 99}}), 1)).find("tile 99 is not in your hand"), std::string::npos);
  EXPECT_NE(Error(Exchange(*client, 1999, {}, 1)).find("no such message: 1999"), std::string::npos);
  // A lone FF byte announces another varint byte that does not come, so not even the first key can
  // be read.
  EXPECT_NE(Error(Exchange(*client, kDiscard, "\xff", 1)).find("does not decode"), std::string::npos);

  // Discard what was drawn until the hand ends: after each discard the three bots play, then
  // seat 0 draws again, unless the wall ran out or someone won.
  WebSocketMsg drew = dealt[1];
  // With one draw for each of the four seats per round, the 83 tiles left would last about 21
  // rounds, so 30 leaves room and still ends a hand that hangs.
  for (int turn = 0; turn < 30; ++turn) {
    std::string tile = Decoded("Drew", drew);
    // Skips the label's six characters; stoul stops at the line's end.
    unsigned number = std::stoul(tile.substr(tile.find("tile: ") + 6));
    // Waits for one event only, as the number of frames in a round depends on how the bots play.
    std::vector<WebSocketMsg> round = Exchange(*client, kDiscard, Varints({{1, number}}), 1);
    // The answer may come in more than one delivery: collect until seat 0 draws or the hand ends.
    while (round.back().opcode != kHandOver &&
           !(round.back().opcode == kDrew && Decoded("Drew", round.back()).find("seat:") == std::string::npos)) {
      // A draw whose text has no seat belongs to seat 0, whose default value is not sent; a bot's
      // draw keeps the loop waiting.
      ASSERT_TRUE(WebSocketIo::AwaitPendingEvents(1, 10s));
      Frames(1);
      // Takes the frames out of the member, or the next Exchange would return them a second time.
      for (WebSocketMsg& more : std::exchange(received, {})) round.push_back(std::move(more));
    }
    EXPECT_EQ(round.front().opcode, kDiscarded);
    if (round.back().opcode == kHandOver) {
      std::string over = Decoded("HandOver", round.back());
      // A hand ends either without a winner, shown as -1, or with the tiles of the one who won.
      EXPECT_TRUE(over.find("winner: -1") != std::string::npos || over.find("tiles: ") != std::string::npos) << over;
      EXPECT_EQ(Exchange(*client, kJoin, {}, 2).front().opcode, kDealt) << "a new hand can be dealt once one is over";
      return;
    }
    // The next turn discards this tile, so seat 0 is always back at its dealt hand after a
    // discard.
    drew = round.back();
  }
  FAIL() << "the hand did not end after 30 turns of a wall of 84";
}

}  // namespace
}  // namespace tilehaven
