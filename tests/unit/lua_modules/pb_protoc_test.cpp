// Wire compatibility with protoc: our bytes decode with `protoc --decode`, protoc's bytes decode
// with pb.decode, and seeded random messages survive a trip through protoc and back.
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

// Runs protoc as a child process and checks both directions: Lua tables encoded by pb must print
// as the expected protoc text, and bytes encoded by protoc must decode to the expected Lua tables.
// Bytes cross between C++ and Lua through globals such as bytes, ours and theirs. Options set with
// pb.option stay in force for the rest of a test's Lua state, so they are set before the loops
// that depend on them. The type name's prefix selects the .proto file given to protoc.
const char* ProtoFileOf(const std::string& type) { return type.rfind("fixture2.", 0) == 0 ? "game2.proto" : "game3.proto"; }

class PbProtocTest : public PbLuaTest {
 protected:
  void SetUp() override {
    PbLuaTest::SetUp();
    LoadFixtures();
  }

  // Encodes the Lua table expression with pb.encode and returns protoc's text for it.
  std::string ProtocText(const std::string& type, const std::string& table) {
    // The table argument is pasted into the chunk as Lua source, so it may be any expression. The
    // result goes through a global because Run returns only the error text.
    std::string error = Run("bytes = pb.encode('" + type + "', " + table + ")");
    // Failures come back as ordinary text, so the caller's single comparison shows which step
    // failed, in Lua or in protoc.
    if (!error.empty()) return "Lua error: " + error;
    ProcessResult result = RunProtoc("--decode=" + type + " " + ProtoFileOf(type), GetGlobal("bytes"));
    return result.status == 0 ? result.output : "protoc failed: " + result.output;
  }

  // Encodes text with protoc and leaves the bytes in the Lua global `bytes`.
  void ProtocEncode(const std::string& type, const std::string& text) {
    // RunProtoc merges standard error into the output: on failure it holds protoc's message, which
    // the assertion prints, and on success the encoded bytes.
    ProcessResult result = RunProtoc("--encode=" + type + " " + ProtoFileOf(type), text);
    ASSERT_EQ(result.status, 0) << result.output;
    SetGlobal("bytes", result.output);
  }
};

TEST_F(PbProtocTest, ProtocDecodesWhatWeEncode) {
  struct Case {
    const char* type;
    const char* table;
    const char* text;
  };
  // protoc prints fields by number and not in table order, so waiting comes before rank. Lua's
  // decimal escape \255 appears as octal \377. In proto3, rank = 0 and waiting = 0 are still
  // printed because an optional field and a oneof member record their presence, while the plain
  // zero fields of fixture3.Scalars print nothing. A map entry prints its key and value even when
  // they are empty and 0.
  const Case cases[] = {
      {"fixture2.Scalars",
       R"({f_double = -1.5, f_float = 0.25, f_int64 = -5, f_uint64 = "#18446744073709551615", f_int32 = -2147483648,
           f_fixed64 = 9, f_fixed32 = 4294967295, f_bool = true, f_string = "abc", f_bytes = "\0\1\255",
           f_uint32 = 4294967295, f_enum = "SUIT_BELOW", f_sfixed32 = -3, f_sfixed64 = "#-9223372036854775808",
           f_sint32 = -2147483648, f_sint64 = "-0x10"})",
       "f_double: -1.5\nf_float: 0.25\nf_int64: -5\nf_uint64: 18446744073709551615\nf_int32: -2147483648\n"
       "f_fixed64: 9\nf_fixed32: 4294967295\nf_bool: true\nf_string: \"abc\"\nf_bytes: \"\\000\\001\\377\"\n"
       "f_uint32: 4294967295\nf_enum: SUIT_BELOW\nf_sfixed32: -3\nf_sfixed64: -9223372036854775808\n"
       "f_sint32: -2147483648\nf_sint64: -16\n"},
      {"fixture3.Player",
       R"({name = "x", id = -1, seat = "WEST", hand = {1, 2, 3}, titles = {"a", "b"}, stats = {wins = 2}, rank = 0,
           waiting = 0, winds = {"SOUTH", "NORTH"}, ratios = {0.5}})",
       "name: \"x\"\nid: -1\nseat: WEST\nhand: 1\nhand: 2\nhand: 3\ntitles: \"a\"\ntitles: \"b\"\n"
       "stats {\n  wins: 2\n}\nwaiting: 0\nrank: 0\nwinds: SOUTH\nwinds: NORTH\nratios: 0.5\n"},
      // zero enums are written in proto3 too, which protoc reads as unset
      {"fixture3.Scalars", R"({f_int32 = 0, f_string = "", f_enum = "EAST", f_bool = false})", ""},
      {"fixture2.Hand", R"({scores = {a = 1}, by_id = {[5] = {rank = 2}}})",
       "scores {\n  key: \"a\"\n  value: 1\n}\nby_id {\n  key: 5\n  value {\n    rank: 2\n  }\n}\n"},
      {"fixture2.Hand", R"({scores = {[""] = 0}})", "scores {\n  key: \"\"\n  value: 0\n}\n"},
      {"fixture2.Hand", R"({packed = {-1, 2}, unpacked = {0}, bonus = {points = 3}, note = "n", discard_name = "d"})",
       "unpacked: 0\npacked: -1\npacked: 2\ndiscard_name: \"d\"\nBonus {\n  points: 3\n}\n[fixture2.note]: \"n\"\n"},
      {"fixture2.Hand", R"({melds = {{tiles = {{suit = 1}, {}}, concealed = true}}})",
       "melds {\n  tiles {\n    suit: SUIT_BAMBOO\n  }\n  tiles {\n  }\n  concealed: true\n}\n"},
      {"fixture2.Node", R"({next = {next = {value = 3}}})", "next {\n  next {\n    value: 3\n  }\n}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProtocText(c.type, c.table), c.text) << c.type << " " << c.table;
  }
}

TEST_F(PbProtocTest, WeDecodeWhatProtocEncodes) {
  struct Case {
    const char* type;
    const char* text;
    const char* table;
  };
  // The id 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is expected as text
  // with a leading #. The octal bytes 344 270 234 are the UTF-8 form of 东. A oneof adds a key with
  // its own name that tells which member is set, as in status = "playing". The proto3 stats get
  // wins = 0 filled in, while the proto2 Tile under key 7 stays an empty table.
  const Case cases[] = {
      {"fixture2.Scalars",
       "f_double: -1.5 f_float: 0.25 f_int64: -5 f_uint64: 18446744073709551615 f_int32: -2147483648 f_fixed64: 9 "
       "f_fixed32: 4294967295 f_bool: true f_string: \"\\344\\270\\234\" f_bytes: \"\\000\\001\\377\" "
       "f_uint32: 4294967295 f_enum: SUIT_BELOW f_sfixed32: -3 f_sfixed64: -9223372036854775808 "
       "f_sint32: -2147483648 f_sint64: -6",
       R"({f_double = -1.5, f_float = 0.25, f_int64 = -5, f_uint64 = "#18446744073709551615", f_int32 = -2147483648,
           f_fixed64 = 9, f_fixed32 = 4294967295, f_bool = true, f_string = "东", f_bytes = "\0\1\255",
           f_uint32 = 4294967295, f_enum = "SUIT_BELOW", f_sfixed32 = -3, f_sfixed64 = "#-9223372036854775808",
           f_sint32 = -2147483648, f_sint64 = -6})"},
      {"fixture3.Player",
       "name: \"p\" id: 9007199254740993 seat: NORTH hand: [4, 5, 6] titles: \"t\" stats { losses: 1 } "
       "rounds { key: \"r\" value { wins: 3 } } labels { key: -1 value: \"neg\" } playing: \"yes\" rank: 7 "
       "winds: [SOUTH, WEST] ratios: [0.5, 0.25]",
       R"({name = "p", id = "#9007199254740993", seat = "NORTH", hand = {4, 5, 6}, titles = {"t"},
           stats = {wins = 0, losses = 1}, rounds = {r = {wins = 3, losses = 0}}, labels = {[-1] = "neg"},
           playing = "yes", status = "playing", rank = 7, winds = {"SOUTH", "WEST"}, ratios = {0.5, 0.25}})"},
      {"fixture2.Hand",
       "unpacked: [1, 2] packed: [-3, 3] tiles { suit: SUIT_DOT rank: 1 } scores { key: \"a\" value: 1 } "
       "scores { key: \"b\" value: 2 } by_id { key: 7 value { } } discarded { rank: 4 } names: \"n\" "
       "Bonus { points: 5 } [fixture2.note]: \"ext\"",
       R"({unpacked = {1, 2}, packed = {-3, 3}, tiles = {{suit = "SUIT_DOT", rank = 1}}, scores = {a = 1, b = 2},
           by_id = {[7] = {}}, discarded = {rank = 4}, discard = "discarded", names = {"n"}, bonus = {points = 5},
           note = "ext"})"},
  };
  ASSERT_EQ(Run("pb.option('int64_as_string')"), "");
  for (const Case& c : cases) {
    ProtocEncode(c.type, c.text);
    // The helper eq raises on a wrong, absent or extra key, so an empty result from Run means that
    // the tables match in both directions.
    EXPECT_EQ(Run(std::string("eq(pb.decode('") + c.type + "', bytes), " + c.table + ")"), "") << c.text;
  }
}

// Random tables for the fixture types, from a seeded generator.
constexpr const char* kRandomMessages = R"lua(
local function pick(list) return list[math.random(#list)] end
local words = {"", "a", "东风", "hello world", "\"quoted\"", "tab\there", string.rep("z", 300)}
local function text() return pick(words) end
local function bytes()
  local out = {}
  for i = 1, math.random(0, 6) do out[i] = string.char(math.random(0, 255)) end
  return table.concat(out)
end
local function int(bits, signed)
  local v = math.random(0, 2^31 - 1) * (math.random(0, 1) == 0 and 1 or 2^math.random(0, bits - 31))
  if bits > 53 then v = v % 2^53 end
  if signed and math.random(0, 1) == 0 then v = -v end
  if bits == 32 and signed then v = math.max(math.min(v, 2^31 - 1), -2^31) end
  if bits == 32 and not signed then v = v % 2^32 end
  return v
end
local function maybe(f, ...) if math.random(0, 2) > 0 then return f(...) end end
local function array(f, ...)
  local out = {}
  for i = 1, math.random(0, 4) do out[i] = f(...) end
  return out
end
local function real() return pick({0.5, -1.25, 3, 1e300, -1e-300, 0, 2^60}) end

function random_scalars(proto3)
  return {
    f_double = maybe(real), f_float = maybe(pick, {0.5, -2, 0, 1024.25}), f_int64 = maybe(int, 62, true),
    f_uint64 = maybe(int, 62, false), f_int32 = maybe(int, 32, true), f_fixed64 = maybe(int, 62, false),
    f_fixed32 = maybe(int, 32, false), f_bool = maybe(pick, {true, false}), f_string = maybe(text),
    f_bytes = maybe(bytes), f_uint32 = maybe(int, 32, false),
    f_enum = maybe(pick, proto3 and {"SOUTH", "NORTH"} or {"SUIT_DOT", "SUIT_BELOW", "SUIT_BAMBOO"}),
    f_sfixed32 = maybe(int, 32, true), f_sfixed64 = maybe(int, 62, true), f_sint32 = maybe(int, 32, true),
    f_sint64 = maybe(int, 62, true),
  }
end

local function tile() return {suit = maybe(pick, {"SUIT_DOT", "SUIT_CHARACTER"}), rank = maybe(int, 32, true)} end

function random_hand()
  local hand = {unpacked = array(int, 32, true), packed = array(int, 32, true), tiles = array(tile),
                melds = array(function() return {tiles = array(tile), concealed = maybe(pick, {true, false})} end),
                names = array(text), note = maybe(text)}
  local which = math.random(0, 3)
  if which == 1 then hand.discarded = tile() elseif which == 2 then hand.discard_rank = int(32, true)
  elseif which == 3 then hand.discard_name = text() end
  if math.random(0, 1) == 1 then hand.bonus = {points = maybe(int, 32, true)} end
  return hand
end

function random_player()
  local player = {name = maybe(text), id = maybe(int, 62, true), seat = maybe(pick, {"SOUTH", "WEST"}),
                  hand = array(int, 32, true), titles = array(text),
                  stats = maybe(function() return {wins = maybe(int, 32, true), losses = maybe(int, 32, true)} end),
                  rank = maybe(int, 32, true), winds = array(pick, {"EAST", "NORTH"}), ratios = array(real)}
  if math.random(0, 1) == 1 then player.waiting = int(32, true) else player.playing = maybe(text) end
  return player
end

function random_maps()
  local hand = {scores = {}, by_id = {}}
  for i = 1, math.random(0, 3) do hand.scores[text()] = int(32, true) end
  for i = 1, math.random(0, 3) do hand.by_id[int(62, true)] = tile() end
  return hand
end
)lua";

TEST_F(PbProtocTest, RandomMessagesSurviveProtoc) {
  // encode_order makes our bytes canonical, so without maps they must equal protoc's re-encoding.
  // (proto3 zero enums are left out of the generators: we write them, protoc does not.)
  ASSERT_EQ(Run(kRandomMessages), "");
  // With a fixed seed and one state for the whole test, a failing message can be produced again by
  // running the same sequence.
  ASSERT_EQ(Run("pb.option('encode_order') math.randomseed(20240611)"), "");
  // Each pair is a type and the Lua expression that builds a message for it. The generator keeps
  // 64-bit values below 2^53, so they stay exact as doubles. EAST is proto3's zero value, so it is
  // left out for single fields such as seat, but winds may hold it because array elements are
  // written even when zero.
  const char* generators[][2] = {{"fixture2.Scalars", "random_scalars(false)"},
                                 {"fixture3.Scalars", "random_scalars(true)"},
                                 {"fixture2.Hand", "random_hand()"},
                                 {"fixture3.Player", "random_player()"},
                                 {"fixture2.Hand", "random_maps()"}};
  // Every generator starts protoc twice per round, so 6 rounds of 5 generators cost 60 processes.
  for (int round = 0; round < 6; ++round) {
    for (const auto& generator : generators) {
      std::string type = generator[0];
      bool has_maps = std::string(generator[1]) == "random_maps()";
      // The message is generated once and its bytes are kept in ours, since a second call to the
      // generator would draw a different message.
      ASSERT_EQ(Run(std::string("message = ") + generator[1] + " ours = pb.encode('" + type + "', message)"), "");
      std::string ours = GetGlobal("ours");
      ProcessResult text = RunProtoc("--decode=" + type + " " + ProtoFileOf(type), ours);
      ASSERT_EQ(text.status, 0) << text.output;
      ProcessResult again = RunProtoc("--encode=" + type + " " + ProtoFileOf(type), text.output);
      ASSERT_EQ(again.status, 0) << again.output;
      if (!has_maps) {
        // Map entries have no fixed order on the wire, so messages with maps are compared only
        // after decoding.
        EXPECT_EQ(again.output, ours) << text.output;
      }
      SetGlobal("theirs", again.output);
      // Both sides are decoded instead of comparing with message, because decoding may add
      // defaults and oneof names that the generated table does not have.
      EXPECT_EQ(Run("eq(pb.decode('" + type + "', theirs), pb.decode('" + type + "', ours))"), "") << text.output;
    }
  }
}

TEST_F(PbProtocTest, RandomMessagesRoundTripThroughPb) {
  // This chunk must run first: it defines the random_ functions as globals that later chunks call.
  EXPECT_EQ(Run(kRandomMessages), "");
  // A generated table can differ from its decoded form, for example by an empty array that writes
  // no bytes. The first trip brings it into decoded form, and the second trip must then change
  // nothing. That also requires the encoder to accept the oneof name keys that decoding adds. No
  // protoc process runs per message here, so 300 rounds of 4 types check 1200 messages.
  EXPECT_EQ(Run(R"lua(
    math.randomseed(7)
    pb.option("no_default_values")
    local function normalised(type, t) return pb.decode(type, pb.encode(type, t)) end
    for i = 1, 300 do
      for _, c in ipairs({{"fixture2.Scalars", random_scalars(false)}, {"fixture2.Hand", random_hand()},
                          {"fixture3.Player", random_player()}, {"fixture2.Hand", random_maps()}}) do
        local once = normalised(c[1], c[2])
        eq(normalised(c[1], once), once, c[1] .. " round " .. i)
      end
    end
  )lua"),
            "");
}

}  // namespace
}  // namespace tilehaven::test
