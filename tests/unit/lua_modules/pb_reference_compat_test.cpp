// Behaviours where scripts written against the reference lua-protobuf module see its own results:
// error texts, 64-bit enum values, enum aliases, empty packed arrays, malformed map entries,
// descriptor loading, pb.unpack defaults, default metatables of arrays and maps, and pb.unsafe.
#include <cstdlib>

#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

// Runs tables of rows inside Lua chunks and compares results, error messages and metatables with
// fixed expectations. A failing row raises a Lua error that Run returns, so an empty string means
// that the whole chunk passed. Each test gets a fresh state with the fixture schema, and LoadProto
// adds small schemas to it when a test needs its own types. Options and default metatables persist
// within a state, so the order of the pb.option and pb.defaults calls in a chunk matters.
class PbReferenceCompatTest : public PbLuaTest {
 protected:
  void SetUp() override {
    PbLuaTest::SetUp();
    LoadFixtures();
  }

  // Compiles one .proto text with protoc and loads the result into the state.
  void LoadProto(const std::string& file_name, const std::string& source) {
    TemporaryFolder folder;
    WriteFile(folder / file_name, source);
    std::string out = (folder / "set.pb").string();
    // The set holds only the named file, since --include_imports is not given, so a source that
    // imports another file would lack those definitions.
    std::string command = "protoc -I '" + folder.path().string() + "' -o '" + out + "' '" + file_name + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    SetGlobal("set", ReadFile(out));
    // On bad input pb.load returns false and an offset instead of raising, so assert is needed to
    // turn that into an error that Run reports.
    ASSERT_EQ(Run("assert(pb.load(set))"), "");
  }
};

// Messages are compared whole with ==, because the helper fails would accept any text that merely
// contains the expected part. The functions are called straight from pcall, which leaves Lua
// without a name for them, hence the '?' in the argument errors. An array element is reported
// under its field's name without an index, and a bad map key under the name 'key' of the entry,
// not under the map field labels.
TEST_F(PbReferenceCompatTest, ErrorTextsAreTheReferenceTexts) {
  // {function, arguments, the whole message}
  EXPECT_EQ(Run(R"lua(
    local rows = {
      {pb.encode, {"fixture3.Player", {id = "x"}}, "bad argument #2 to '?' (number/'#number' expected for field 'id', got string)"},
      {pb.encode, {"fixture3.Player", {id = true}}, "bad argument #2 to '?' (number/'#number' expected for field 'id', got boolean)"},
      {pb.encode, {"fixture2.Scalars", {f_uint64 = {}}}, "bad argument #2 to '?' (number/'#number' expected for field 'f_uint64', got table)"},
      {pb.encode, {"fixture2.Scalars", {f_int32 = "1x"}}, "bad argument #2 to '?' (number/'#number' expected for field 'f_int32', got string)"},
      {pb.encode, {"fixture2.Scalars", {f_double = "abc"}}, "bad argument #2 to '?' (number/'#number' expected for field 'f_double', got string)"},
      {pb.encode, {"fixture2.Scalars", {f_float = false}}, "bad argument #2 to '?' (number/'#number' expected for field 'f_float', got boolean)"},
      {pb.encode, {"fixture3.Player", {hand = {1, 2, true}}}, "bad argument #2 to '?' (number/'#number' expected for field 'hand', got boolean)"},
      {pb.encode, {"fixture3.Player", {ratios = {"x"}}}, "bad argument #2 to '?' (number/'#number' expected for field 'ratios', got string)"},
      {pb.encode, {"fixture3.Player", {labels = {x = "a"}}}, "bad argument #2 to '?' (number/'#number' expected for field 'key', got string)"},
      {pb.encode, {"fixture3.Player", {seat = {}}}, "bad argument #2 to '?' (number/string expected at enum field 'seat', got table)"},
      {pb.encode, {"fixture3.Player", {winds = {true}}}, "bad argument #2 to '?' (number/string expected at enum field 'winds', got boolean)"},
      {pb.pack, {"fixture2.Tile", false}, "bad argument #2 to '?' (number/string expected at enum field 'suit', got boolean)"},
      {buffer.pack, {"#", 5}, "encode bytes failed"},
      {buffer.pack, {"v#", 1, 2}, "encode bytes failed"},
    }
    for i, row in ipairs(rows) do
      local ok, message = pcall(row[1], unpack(row[2]))
      assert(not ok and message == row[3], "row " .. i .. ": " .. tostring(message))
    end
  )lua"),
            "");
}

// The varint of nine FF bytes and 01 is 2^64 - 1, shown as unsigned text or, with int64_as_number,
// as -1. The bytes 80 80 80 80 80 20 give 32 << 35 = 2^40, which is text too, while 4294967295
// stays a plain number. A value with a name, such as -2 for SUIT_BELOW, uses the name unless
// enum_as_value is set. Every row sets both options since they persist, and they are set again
// after the loop because the last row leaves number and value modes on.
TEST_F(PbReferenceCompatTest, EnumNumbersWithoutNameDecodeAsUnsigned64BitValues) {
  // {int64 option, enum option, bytes, decoded}
  EXPECT_EQ(Run(R"lua(
    pb.option("no_default_values")
    local max = "08 FF FF FF FF FF FF FF FF FF 01"
    local rows = {
      {"int64_as_string", "enum_as_name", max, {suit = "#18446744073709551615"}},
      {"int64_as_hexstring", "enum_as_name", max, {suit = "#0xFFFFFFFFFFFFFFFF"}},
      {"int64_as_number", "enum_as_name", max, {suit = -1}},
      {"int64_as_string", "enum_as_name", "08 80 80 80 80 80 80 80 80 80 01", {suit = "#9223372036854775808"}},
      {"int64_as_hexstring", "enum_as_name", "08 80 80 80 80 80 80 80 80 80 01", {suit = "#0x8000000000000000"}},
      {"int64_as_string", "enum_as_name", "08 80 80 80 80 80 20", {suit = "#1099511627776"}},
      {"int64_as_string", "enum_as_name", "08 FF FF FF FF 0F", {suit = 4294967295}},
      {"int64_as_string", "enum_as_name", "08 FE FF FF FF FF FF FF FF FF 01", {suit = "SUIT_BELOW"}},
      {"int64_as_string", "enum_as_value", "08 FE FF FF FF FF FF FF FF FF 01", {suit = "#18446744073709551614"}},
      {"int64_as_number", "enum_as_value", "08 FE FF FF FF FF FF FF FF FF 01", {suit = -2}},
    }
    for i, row in ipairs(rows) do
      pb.option(row[1])
      pb.option(row[2])
      eq(pb.decode("fixture2.Tile", pb.fromhex(row[3])), row[4], "row " .. i)
    end
    -- packed enums too, and the text encodes back to the same bytes
    pb.option("int64_as_string")
    pb.option("enum_as_name")
    local winds = pb.fromhex("62 0B 01 FF FF FF FF FF FF FF FF FF 01")
    eq(pb.decode("fixture3.Player", winds), {winds = {"SOUTH", "#18446744073709551615"}})
    eq(hex(pb.encode("fixture3.Player", pb.decode("fixture3.Player", winds))), "62 0B 01 FF FF FF FF FF FF FF FF FF 01")
    eq(hex(pb.encode("fixture2.Tile", {suit = "#18446744073709551615"})), max)
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, EnumAliasesAnswerTheNameDeclaredLast) {
  // Three names share the number 1. Each name must encode to 1, but turning 1 back into a name
  // gives SCARLET, the last one declared.
  LoadProto("alias2.proto", R"(
    syntax = "proto2";
    package alias2;
    enum Color { option allow_alias = true; RED = 1; CRIMSON = 1; SCARLET = 1; BLUE = 2; }
    message Paint { optional Color color = 1; repeated Color colors = 2; }
  )");
  // Two names share zero here, so the default that proto3 fills in for an absent field must follow
  // the same rule and give ZERO.
  LoadProto("alias3.proto", R"(
    syntax = "proto3";
    package alias3;
    enum Level { option allow_alias = true; NONE = 0; ZERO = 0; HIGH = 1; }
    message Gauge { Level level = 1; }
  )");
  // {what, result, the reference's result}
  EXPECT_EQ(Run(R"lua(
    local rows = {
      {"decode 08 01", pb.decode("alias2.Paint", "\8\1"), {color = "SCARLET"}},
      {"decode 10 01 10 02", pb.decode("alias2.Paint", "\16\1\16\2"), {colors = {"SCARLET", "BLUE"}}},
      {"pb.enum by number", {pb.enum("alias2.Color", 1)}, {"SCARLET"}},
      {"pb.enum by a first name", {pb.enum("alias2.Color", "RED")}, {1}},
      {"pb.enum by a middle name", {pb.enum("alias2.Color", "CRIMSON")}, {1}},
      {"pb.field by number", {pb.field("alias2.Color", 1)}, {"SCARLET", 1}},
      {"encode an alias", hex(pb.encode("alias2.Paint", {color = "CRIMSON"})), "08 01"},
      {"proto3 zero default", pb.decode("alias3.Gauge", ""), {level = "ZERO"}},
      {"proto3 defaults table", pb.defaults("alias3.Gauge").level, "ZERO"},
    }
    for _, row in ipairs(rows) do eq(row[2], row[3], row[1]) end
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, EmptyPackedArraysAreWrittenAndReadInProto2Only) {
  // Tag 12 is field 2 with wire type 2, and 00 is its length, so an empty proto2 packed array
  // still takes two bytes. When a field comes in several chunks, the elements are appended: the
  // empty chunk is followed by 01 02, which zigzag decoding turns into -1 and 1. The option
  // no_default_values is needed because proto3 decoding would otherwise add empty arrays by itself
  // and hide whether 22 00 created one.
  EXPECT_EQ(Run(R"lua(
    pb.option("no_default_values")
    -- {type, table, bytes}
    local encodes = {
      {"fixture2.Hand", {packed = {}}, "12 00"},                -- [packed = true]
      {"fixture2.Hand", {packed = {}, unpacked = {}}, "12 00"},  -- an unpacked array writes nothing
      {"fixture3.Player", {hand = {}}, ""},                    -- packed by proto3's default
      {"fixture3.Player", {winds = {}}, ""},
    }
    for i, row in ipairs(encodes) do eq(hex(pb.encode(row[1], row[2])), row[3], "encode " .. i) end
    -- {type, bytes, decoded}
    local decodes = {
      {"fixture2.Hand", "12 00", {packed = {}}},
      {"fixture2.Hand", "12 00 12 02 01 02", {packed = {-1, 1}}},
      {"fixture2.Hand", "0A 00", {}},                      -- not declared packed: nothing to write back
      {"fixture3.Player", "22 00", {}},
      {"fixture3.Player", "62 00", {}},
    }
    for i, row in ipairs(decodes) do eq(pb.decode(row[1], pb.fromhex(row[2])), row[3], "decode " .. i) end
  )lua"),
            "");
}

// After a field 0 tag, reading goes on at the very next byte, whatever the wire type. In 2A 06 00
// 0A 01 61 10 05 the 00 is dropped, 0A 01 61 is the key "a" and 10 05 the value 5. If 00 were
// skipped as a varint field, 0A would be swallowed as its value and the key lost. An entry without
// key or value falls back to "" or 0. Offsets in the errors are 1-based, so offset 6 lies just
// past the five bytes.
TEST_F(PbReferenceCompatTest, MapEntriesSkipOnlyTheTagOfFieldZero) {
  // {bytes, decoded}: scores is map<string, int32> = 5, by_id is map<int64, Tile> = 6.
  EXPECT_EQ(Run(R"lua(
    pb.option("no_default_values")
    local rows = {
      {"2A 06 03 0A 01 61 10 05", {scores = {a = 5}}},          -- field 0 as a group start
      {"2A 06 00 0A 01 61 10 05", {scores = {a = 5}}},          -- field 0 as a varint
      {"2A 06 10 05 07 0A 01 62", {scores = {b = 5}}},          -- field 0 with wire type 7
      {"2A 05 0A 01 61 04 04", {scores = {a = 0}}},             -- field 0 as group ends
      {"2A 03 80 00 00", {scores = {[""] = 0}}},                -- a two-byte tag of field 0
      {"32 07 08 03 03 12 02 10 04", {by_id = {[3] = {rank = 4}}}},
    }
    for i, row in ipairs(rows) do eq(pb.decode("fixture2.Hand", pb.fromhex(row[1])), row[2], "row " .. i) end
    -- what follows the skipped tag is read as usual, so its faults still show
    fails("invalid bytes length: 0 (at offset 5)", pb.decode, "fixture2.Hand", pb.fromhex("2A 02 00 0A"))
    fails("unfinished bytes (len 9 at offset 6)", pb.decode, "fixture2.Hand", pb.fromhex("2A 03 03 0A 09"))
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, DescriptorsReportTheFirstFaultAndLoadAFieldWithoutType) {
  // Offsets are 1-based. A member with the wrong wire type is reported at its own tag, as with 10
  // in the first row, while a bad label or a nameless enum is reported at the tag of the enclosing
  // element, 8 and 3. The Loose descriptor is packed from the inside out because each level needs
  // the finished bytes of the one below. Its first field omits the type member, which loads and
  // shows as <unknown>. An error comes only when that field is encoded or found in the input, so
  // messages using just n keep working.
  EXPECT_EQ(Run(R"lua(
    -- {set, offset}: faults in two places give the offset of the first in reading order
    local rows = {
      -- file { message { name "M"; field { name as a varint (10) } }; package as a varint (12) }
      {"0A 0B 22 07 0A 01 4D 12 02 08 01 10 01", 10},
      -- file { message { nested { name "I"; field { number as bytes (12) } }; name as a varint (14) } }
      {"0A 0D 22 0B 1A 07 0A 01 49 12 02 1A 00 08 05", 12},
      -- file { message { name "M"; field (8) { "f" = 1, label 9 } }; package as a varint (17) }
      {"0A 10 22 0C 0A 01 4D 12 07 0A 01 66 18 01 20 09 10 01", 8},
      -- file { enum (3) { no name }; message { name "M"; field { name as a varint (14) } } }
      {"0A 0D 2A 02 18 01 22 07 0A 01 4D 12 02 08 01", 3},
    }
    for i, row in ipairs(rows) do
      eq({pb.load(pb.fromhex(row[1]))}, {false, row[2]}, "row " .. i)
    end

    local function tag(n, w) return n * 8 + w end
    -- message Loose { <no type> loose = 1; optional int32 n = 2; }
    local loose = buffer.pack("vsvvvv", tag(1, 2), "loose", tag(3, 0), 1, tag(4, 0), 1)
    local n = buffer.pack("vsvvvvvv", tag(1, 2), "n", tag(3, 0), 2, tag(4, 0), 1, tag(5, 0), 5)
    local message = buffer.pack("vsvsvs", tag(1, 2), "Loose", tag(2, 2), loose, tag(2, 2), n)
    local set = buffer.pack("vs", tag(1, 2), buffer.pack("vs", tag(4, 2), message))
    eq({pb.load(set)}, {true, #set + 1})
    eq({pb.field("Loose", "loose")}, {"loose", 1, "<unknown>", nil, "optional"})
    eq(hex(pb.encode("Loose", {n = 3})), "10 03")
    eq(pb.decode("Loose", "\16\3"), {n = 3})
    fails("unknown type <unknown>", pb.encode, "Loose", {loose = 1, n = 3})
    fails("unknown type <unknown>", pb.decode, "Loose", "\8\1")
    fails("unknown type <unknown>", pb.decode, "Loose", "\10\0")
    pb.option("use_default_values")
    eq(pb.decode("Loose", ""), {})
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, UnpackGivesMissingRepeatedMessagesAndMapsADefault) {
  // pb.unpack returns one value per field in declaration order. For an empty message, a repeated
  // message yields one default Item and not a list, a map yields a key and value pair, and the
  // plain message field yields nil. Holes in the expected rows work because eq walks them with
  // pairs. It reads the actual values by normal indexing, so defaults supplied through a metatable
  // count as equal, which is why the later rawget check is needed to show that id is not stored in
  // the table itself.
  LoadProto("bag.proto", R"(
    syntax = "proto3";
    package bag;
    message Item { int32 id = 1; string tag = 2; }
    message Bag {
      repeated Item items = 1;
      map<string, int32> counts = 2;
      repeated int32 numbers = 3;
      Item single = 4;
      int32 size = 5;
    }
  )");
  // {defaults option, bytes, the five values of bag.Bag}
  EXPECT_EQ(Run(R"lua(
    local some = pb.encode("bag.Bag", {items = {{id = 1}}, counts = {x = 2}, size = 3})
    local rows = {
      {"auto_default_values", "", {{id = 0, tag = ""}, {key = "", value = 0}, {}, nil, 0}},
      {"use_default_values", "", {{id = 0, tag = ""}, {key = "", value = 0}, {}, nil, 0}},
      {"use_default_metatable", "", {{id = 0, tag = ""}, {key = "", value = 0}, {}, nil, 0}},
      {"no_default_values", "", {}},
      {"auto_default_values", some, {{{id = 1, tag = ""}}, {x = 2}, {}, nil, 3}},
    }
    for i, row in ipairs(rows) do
      pb.option(row[1])
      eq({pb.unpack("bag.Bag", row[2])}, row[3], "row " .. i)
    end
    -- the metatable mode gives the default message its type's defaults table
    pb.option("use_default_metatable")
    local items = pb.unpack("bag.Bag", "")
    assert(getmetatable(items) == pb.defaults("bag.Item") and rawget(items, "id") == nil)
    -- proto2 under use_default_values: no arrays, but a default message and a default entry
    pb.option("use_default_values")
    local unpacked, packed, tiles, melds, scores = pb.unpack("fixture2.Hand", "")
    eq({unpacked, packed, tiles, melds, scores}, {nil, nil, {}, {}, {}})
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, DecodedArraysAndMapsGetTheDefaultMetatables) {
  // The metatables are registered before decoding, since a table receives its metatable when it is
  // created. The rows can therefore be checked together at the end, although the option has
  // changed several times by then. Under use_default_values the arrays and maps have none, so
  // those rows expect nil. Passing true returns the old array metatable and removes it, and the
  // map metatable must stay in place.
  EXPECT_EQ(Run(R"lua(
    local A, M = {name = "array"}, {name = "map"}
    assert(pb.defaults("*array") == nil)
    assert(pb.defaults("*array", A) == nil)       -- returns the metatable it replaces
    assert(pb.defaults("*array") == A)
    assert(pb.defaults("*map", M) == nil)
    local hand = pb.encode("fixture2.Hand", {unpacked = {1}, packed = {2}, scores = {a = 1}, tiles = {{rank = 1}},
                                             melds = {{tiles = {{}}}}})
    -- {defaults option, value, metatable}
    pb.option("use_default_metatable")
    local t = pb.decode("fixture2.Hand", hand)
    local into = pb.decode("fixture2.Hand", hand, {})
    local player = pb.decode("fixture3.Player", "")
    pb.option("decode_default_array")
    local defaulted = pb.decode("fixture2.Hand", "")
    pb.option("use_default_values")
    local copied = pb.decode("fixture2.Hand", hand)
    local rows = {
      {"packed", t.packed, A}, {"unpacked", t.unpacked, A}, {"map", t.scores, M}, {"messages", t.tiles, A},
      {"nested", t.melds[1].tiles, A}, {"into a table", into.unpacked, A}, {"proto3 default array", player.hand, A},
      {"proto3 default map", player.rounds, M}, {"default array", defaulted.names, A}, {"default map", defaulted.by_id, M},
      {"copy mode", copied.unpacked, nil}, {"copy mode map", copied.scores, nil},
      {"the message", t, pb.defaults("fixture2.Hand")},
    }
    for _, row in ipairs(rows) do assert(getmetatable(row[2]) == row[3], row[1]) end
    -- any other true value removes one
    assert(pb.defaults("*array", true) == A and pb.defaults("*array") == nil)
    pb.option("use_default_metatable")
    assert(getmetatable(pb.decode("fixture2.Hand", hand).unpacked) == nil)
    assert(getmetatable(pb.decode("fixture2.Hand", hand).scores) == M)
  )lua"),
            "");
}

TEST_F(PbReferenceCompatTest, UnsafeDecodesAndSlicesByPointerAndLength) {
  // These two bytes form a valid Tile with suit 3, so the rejection of raw below depends on where
  // the pointer came from and not on its content.
  static const char raw_bytes[] = "\x08\x03";
  lua_pushlightuserdata(L, const_cast<char*>(raw_bytes));
  lua_setglobal(L, "raw");
  // The pointers are taken first, then the buffer is reset and a garbage collection is forced
  // before anything is read through them. The rows thus prove that a pointer holds on to its
  // bytes, even for the temporary string behind dropped. Starting a slice at byte 3 of 08 03 10 05
  // leaves 10 05, which decodes to rank 5 alone. A length may be shorter than what the pointer
  // holds, as with the 2-byte prefix, but 5 of 4 bytes or a negative length raises an error.
  EXPECT_EQ(Run(R"lua(
    local unsafe = require "pb.unsafe"
    local bytes = pb.encode("fixture2.Tile", {suit = "SUIT_DOT", rank = 5})    -- 08 03 10 05
    local p, n = unsafe.touserdata(bytes)
    local from_buffer = buffer.new(bytes)
    local q = unsafe.touserdata(from_buffer)
    from_buffer:reset("\255")                                                  -- a pointer keeps its bytes
    local r = unsafe.touserdata(slice.new(bytes, 3))
    local dropped = unsafe.touserdata(bytes .. "x")                            -- the only reference to it
    collectgarbage()
    -- {what, result, expected}
    local rows = {
      {"pointer", type(p), "userdata"}, {"length", n, 4},
      {"decode", unsafe.decode("fixture2.Tile", p, n), {suit = "SUIT_DOT", rank = 5}},
      {"decode a prefix", unsafe.decode("fixture2.Tile", p, 2), {suit = "SUIT_DOT"}},
      {"decode all by default", unsafe.decode("fixture2.Tile", p), {suit = "SUIT_DOT", rank = 5}},
      {"from a buffer", unsafe.decode("fixture2.Tile", q, 4), {suit = "SUIT_DOT", rank = 5}},
      {"from a slice", unsafe.decode("fixture2.Tile", r, 2), {rank = 5}},
      {"after collection", unsafe.decode("fixture2.Tile", dropped, 4), {suit = "SUIT_DOT", rank = 5}},
      {"slice", {unsafe.slice(p, n):unpack("vvvv")}, {8, 3, 16, 5}},
      {"slice of a slice", {unsafe.slice(r):unpack("vv@")}, {16, 5, 3}},
      {"slice level", {unsafe.slice(r, 1):level(1)}, {3, 3, 3}},
      {"use local", unsafe.use("local"), true},
      {"use global", unsafe.use("global"), false},
    }
    for _, row in ipairs(rows) do eq(row[2], row[3], row[1]) end
    -- {function, arguments, error}
    local errors = {
      {unsafe.decode, {"fixture2.Tile", raw, 2}, "bad argument #2 to '?' (pointer from unsafe.touserdata expected, got userdata)"},
      {unsafe.decode, {"fixture2.Tile", bytes, 4}, "bad argument #2 to '?' (pointer from unsafe.touserdata expected, got string)"},
      {unsafe.decode, {"fixture2.Tile", p, 5}, "bad argument #3 to '?' (length 5 out of range (the pointer holds 4 bytes))"},
      {unsafe.slice, {p, -1}, "bad argument #2 to '?' (length -1 out of range (the pointer holds 4 bytes))"},
      {unsafe.decode, {"Nope", p, 4}, "bad argument #1 to '?' (type 'Nope' does not exists)"},
      {unsafe.touserdata, {5}, "bad argument #1 to '?' (string/buffer/slice expected, got number)"},
      {unsafe.use, {"shared"}, "bad argument #1 to '?' (invalid option 'shared')"},
    }
    for i, row in ipairs(errors) do
      local ok, message = pcall(row[1], unpack(row[2]))
      assert(not ok and message == row[3], "error " .. i .. ": " .. tostring(message))
    end
  )lua"),
            "");
}

}  // namespace
}  // namespace tilehaven::test
