// pb.encode and pb.decode: features, options, defaults, hooks, and what bad input gives.
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

// Each test hands one Lua chunk to Run and expects an empty string back, so the real checks are
// the Lua calls to assert, eq and fails. An option set with pb.option stays in force for the
// following lines of a chunk until another call changes it, so the order of the steps inside a
// chunk matters. Rows in the case tables are numbered from 1 in failure messages; inserting a row
// shifts the numbers after it.
class PbCodecTest : public PbLuaTest {
 protected:
  // GoogleTest calls this before each test body, on a new fixture object. The base setup runs
  // first and LoadFixtures second, so the fixture2 and fixture3 types are there when the first
  // line of a chunk names them.
  void SetUp() override {
    PbLuaTest::SetUp();
    LoadFixtures();
  }
};

// With no_default_values, decoding adds no filler fields, so a row states exactly what travelled
// over the wire. Tables are compared because Lua does not fix the traversal order of table keys,
// so byte order may differ. A third element is needed where the input is normalised: 3.9 comes
// back as 3, 0 becomes true for a bool as in Lua's own truth rule, {1, 2, nil, 4} stops at {1, 2},
// and setting a oneof member adds the oneof's name as a key. The pcall covers just eq, to append
// the bytes to its message; encode and decode errors pass straight through.
TEST_F(PbCodecTest, FeaturesRoundTrip) {
  // {type, table, table expected back (default: the same)}; compared as tables, never as bytes.
  EXPECT_EQ(Run(R"lua(
    pb.option("no_default_values")
    local cases = {
      {"fixture2.Scalars", {f_double = -1.5, f_float = 0.25, f_int64 = -5, f_uint64 = 7, f_int32 = -2147483648,
                            f_fixed64 = 9, f_fixed32 = 4294967295, f_bool = true, f_string = "东南西北",
                            f_bytes = "\0\1\255", f_uint32 = 4294967295, f_enum = "SUIT_DOT",
                            f_sfixed32 = -3, f_sfixed64 = -4, f_sint32 = -2147483648, f_sint64 = -6}},
      {"fixture3.Scalars", {f_int32 = -1, f_sint64 = 2^53, f_enum = "NORTH", f_bytes = "x"}},
      {"fixture2.Tile", {suit = 2}, {suit = "SUIT_CHARACTER"}},          -- enum by number
      {"fixture2.Tile", {suit = 9}},                                     -- unknown enum number
      {"fixture2.Tile", {suit = "SUIT_BELOW"}},                          -- negative enum
      {"fixture2.Tile", {suit = "#3"}, {suit = "SUIT_DOT"}},             -- enum as integer text
      {"fixture2.Scalars", {f_int32 = "0x10", f_uint64 = "#12", f_bool = 0}, {f_int32 = 16, f_uint64 = 12, f_bool = true}},
      {"fixture2.Scalars", {f_int32 = 3.9, f_double = "2.5"}, {f_int32 = 3, f_double = 2.5}},
      {"fixture2.Scalars", {f_string = buffer.new("ab"), f_bytes = slice.new("xyz", 2)}, {f_string = "ab", f_bytes = "yz"}},
      {"fixture2.Hand", {unpacked = {1, 0, -1}, packed = {-2, 0, 2}, names = {"a", "", "c"}}},
      {"fixture2.Hand", {unpacked = {1, 2, nil, 4}}, {unpacked = {1, 2}}},
      {"fixture2.Hand", {tiles = {{}, {suit = "SUIT_DOT", rank = 9}}, melds = {{tiles = {{rank = 1}}, concealed = false}}}},
      {"fixture2.Hand", {scores = {a = 1, [""] = 0, c = -3}, by_id = {[5] = {rank = 2}, [-1] = {}}}},
      {"fixture2.Hand", {discard_rank = 0}, {discard_rank = 0, discard = "discard_rank"}},
      {"fixture2.Hand", {discarded = {}}, {discarded = {}, discard = "discarded"}},
      {"fixture2.Hand", {bonus = {points = 3}}},                          -- a group
      {"fixture2.Hand", {note = "extension"}},
      {"fixture2.Hand", {discard = "discard_rank", tiles = {}}, {}},      -- the oneof key and empty arrays
      {"fixture3.Player", {name = "", id = 0, hand = {}, stats = {}}, {stats = {}}},
      {"fixture3.Player", {rank = 0, waiting = 0}, {rank = 0, waiting = 0, status = "waiting"}},
      {"fixture3.Player", {winds = {"SOUTH", 0, 7}, ratios = {0.5, 0}}, {winds = {"SOUTH", "EAST", 7}, ratios = {0.5, 0}}},
      {"fixture3.Player", {rounds = {r1 = {wins = 1}, r2 = {}}, labels = {[1] = "one", [0] = ""}}},
      {"fixture2.Node", {value = 1, next = {value = 2, next = {}}}},
    }
    for i, c in ipairs(cases) do
      local bytes = pb.encode(c[1], c[2])
      local ok, message = pcall(eq, pb.decode(c[1], bytes), c[3] or c[2], "case " .. i)
      if not ok then error(message .. " (bytes " .. hex(bytes) .. ")") end
    end
  )lua"),
            "");
}

// Each field starts with a tag, field number * 8 + wire type, written as a varint. The group row
// reads 5B = 11*8+3 (start), 60 = 12*8+0, the value 03, then 5C = 11*8+4 (end). An int32 of -1 is
// sign-extended to 64 bits and takes ten bytes, a uint32 of -1 is cut to 32 bits and takes five,
// and a sint32 of -1 is zigzagged to 1. One field per row keeps table traversal order out of the
// result. encode_default_values must be set after the loop, since it turns the empty hand row from
// nothing into "22 00".
TEST_F(PbCodecTest, WireLayoutOfNotableEncodings) {
  // {type, table, hex}: cases whose bytes are fixed by the rules, with one field each.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"fixture3.Player", {hand = {1, 2, 3}}, "22 03 01 02 03"},         -- proto3 packs by default
      {"fixture3.Player", {ratios = {1}}, "69 00 00 00 00 00 00 F0 3F"}, -- unless told not to
      {"fixture2.Hand", {unpacked = {1, 2}}, "08 01 08 02"},
      {"fixture3.Player", {hand = {}}, ""},                             -- an empty proto3 packed array writes nothing
      {"fixture2.Hand", {packed = {-1, 1}}, "12 02 01 02"},
      {"fixture3.Player", {stats = {}}, "32 00"},                       -- an empty message is still written
      {"fixture3.Scalars", {f_int32 = 0, f_string = "", f_bool = false, f_double = 0, f_bytes = ""}, ""},
      {"fixture3.Scalars", {f_enum = "EAST"}, "70 00"},                  -- enums are always written
      {"fixture3.Player", {rank = 0}, "58 00"},                          -- explicit presence
      {"fixture3.Player", {waiting = 0}, "48 00"},                       -- oneof members too
      {"fixture2.Scalars", {f_int32 = -1}, "28 FF FF FF FF FF FF FF FF FF 01"},
      {"fixture2.Scalars", {f_uint32 = -1}, "68 FF FF FF FF 0F"},
      {"fixture2.Scalars", {f_sint32 = -1}, "88 01 01"},
      {"fixture2.Scalars", {f_float = 0.125}, "15 00 00 00 3E"},
      {"fixture2.Scalars", {f_fixed64 = "#0x0102030405060708"}, "31 08 07 06 05 04 03 02 01"},
      {"fixture2.Scalars", {f_uint64 = "#18446744073709551615"}, "20 FF FF FF FF FF FF FF FF FF 01"},
      {"fixture2.Tile", {suit = "SUIT_BELOW"}, "08 FE FF FF FF FF FF FF FF FF 01"},
      {"fixture2.Hand", {scores = {[""] = 0}}, "2A 00"},                  -- zero key and value left out
      {"fixture2.Hand", {bonus = {points = 3}}, "5B 60 03 5C"},
      {"fixture2.Hand", {note = "x"}, "A2 06 01 78"},
      {"fixture2.Hand", {names = {string.rep("n", 200)}}, "52 C8 01 " .. hex(string.rep("n", 200))},
    }
    for i, c in ipairs(cases) do
      local got = hex(pb.encode(c[1], c[2]))
      assert(got == c[3], "case " .. i .. ": " .. got)
    end
    pb.option("encode_default_values")
    eq(hex(pb.encode("fixture3.Player", {hand = {}})), "22 00")
    eq(hex(pb.encode("fixture2.Hand", {scores = {[""] = 0}})), "2A 04 0A 00 10 00")
    eq(hex(pb.encode("fixture3.Scalars", {f_int32 = 0})), "28 00")
    -- appending to a buffer returns the buffer
    local b = buffer.new("\1")
    assert(pb.encode("fixture2.Tile", {rank = 1}, b) == b)
    eq(b:tohex(), "01 10 01")
  )lua"),
            "");
}

// A wrong type name is reported as argument #1 and wrong data as argument #2. An enum such as
// fixture2.Suit is not a message, so encode refuses it with the same text as an unknown name.
// Errors inside a map name 'key' or 'value' rather than the map field, because each pair is
// encoded as a small entry message with those two fields.
TEST_F(PbCodecTest, EncodeErrorsNameTheFieldAndTheValue) {
  // The table loop contains itself, so only the depth limit of 100 ends its encoding. The id 2^64
  // is one more than the largest unsigned 64-bit value, so no integer can hold it. Messages are
  // searched as plain text (the true argument to find), because '?', '(' and '.' would otherwise
  // act as pattern characters; a match anywhere is enough, so most rows leave out the "bad
  // argument" prefix.
  EXPECT_EQ(Run(R"lua(
    local loop = {}
    loop.next = loop
    local cases = {
      {"fixture3.Player", {name = true}, "bad argument #2 to '?' (string expected for field 'name', got boolean)"},
      {"fixture3.Player", {name = 5}, "string expected for field 'name', got number"},
      {"fixture3.Player", {id = 2^64}, "number has no integer representation"},
      {"fixture3.Player", {seat = "UP"}, "can not encode unknown enum 'UP' at field 'seat'"},
      {"fixture3.Player", {stats = 1}, "table expected at field 'stats', got number"},
      {"fixture3.Player", {hand = true}, "table expected at field 'hand', got boolean"},
      {"fixture3.Player", {rounds = {[1] = {}}}, "string expected for field 'key', got number"},
      {"fixture3.Player", {rounds = {a = 1}}, "table expected at field 'value', got number"},
      {"fixture2.Node", loop, "message nesting too deep (more than 100 levels)"},
    }
    for i, c in ipairs(cases) do
      local ok, message = pcall(pb.encode, c[1], c[2])
      assert(not ok and message:find(c[3], 1, true), "case " .. i .. ": " .. tostring(message))
    end
    fails("bad argument #1 to '?' (type 'Nope' does not exists)", pb.encode, "Nope", {})
    fails("type 'fixture2.Suit' does not exists", pb.encode, "fixture2.Suit", {})
    fails("bad argument #2 to '?' (table expected, got number)", pb.encode, "fixture2.Tile", 5)
    fails("bad argument #1 to '?' (type 'Nope' does not exists)", pb.decode, "Nope", "")
    fails("string/buffer/slice expected, got number", pb.decode, "fixture2.Tile", 5)
  )lua"),
            "");
}

// The dividing line is whether the decoder knows the field. A broken value or wrong wire type in a
// known field raises an error, while a broken unknown field or unreadable tag ends the message and
// keeps what was decoded before it: "\8\1\255" still gives suit = "SUIT_BAMBOO". Well-formed
// unknown fields are skipped and decoding goes on, as in "\122\1\8\16\2", where 122 is field 15
// with one byte of content and 16 is then the tag of rank.
TEST_F(PbCodecTest, MalformedInputGivesErrorsOrStopsQuietly) {
  // Lua escapes are decimal, so "\74" is 9*8+2, field 9 with a length. Offsets count from 1 over
  // the whole input, even inside nested messages: in "\26\2\8\255" the bad varint is byte 4 of the
  // input, though byte 2 of the tile. A ten-byte length after a one-byte tag puts the content at
  // offset 12. The deep input wraps itself 101 times in tag 18 (field 2, length-delimited), one
  // level past the limit. Here the expected text must open the message, so an added prefix would
  // fail the row.
  EXPECT_EQ(Run(R"lua(
    local deep = ""
    for i = 1, 101 do deep = buffer.pack("vs", 18, deep) end
    local errors = {
      {"fixture2.Scalars", "\40\255", "invalid varint value at offset 2"},
      {"fixture2.Scalars", "\74\255", "invalid bytes length: 0 (at offset 2)"},
      {"fixture2.Scalars", "\74\10abc", "unfinished bytes (len 10 at offset 3)"},
      {"fixture2.Scalars", "\74\255\255\255\255\255\255\255\255\255\1", "unfinished bytes (len 18446744073709551615 at offset 12)"},
      {"fixture2.Scalars", "\72\1", "type mismatch for field 'f_string' at offset 2, bytes expected for type string, got varint"},
      {"fixture2.Scalars", "\13\1\2\3\4", "type mismatch for field 'f_double' at offset 2, 64bit expected for type double, got 32bit"},
      {"fixture2.Scalars", "\9\1\2\3", "invalid fixed64 value at offset 2"},
      {"fixture2.Scalars", "\21\1", "invalid fixed32 value at offset 2"},
      {"fixture2.Hand", "\18\3\1\2", "unfinished bytes (len 3 at offset 3)"},
      {"fixture2.Hand", "\18\2\1\255", "invalid varint value at offset 4"},
      {"fixture2.Hand", "\29\0\0\0\0", "type mismatch for repeated field 'tiles' at offset 2, bytes expected for type message, got 32bit"},
      {"fixture2.Hand", "\21\0\0\0\0", "type mismatch for packed repeated field 'packed' at offset 2, varint expected for type sint32, got 32bit"},
      {"fixture2.Hand", "\42\2\8\1", "type mismatch for field 'key' at offset 4, bytes expected for type string, got varint"},
      {"fixture2.Hand", "\91\96\3", "invalid group value at offset 2"},
      {"fixture2.Hand", "\26\2\8\255", "invalid varint value at offset 4"},   -- inside a nested message
      {"fixture2.Tile", "\12", "type mismatch for field 'suit' at offset 2, varint expected for type enum, got gend"},
      {"fixture2.Node", deep, "message nesting too deep (more than 100 levels)"},
    }
    for i, c in ipairs(errors) do
      local ok, message = pcall(pb.decode, c[1], c[2])
      assert(not ok and message:sub(1, #c[3]) == c[3], "case " .. i .. ": " .. tostring(message))
    end
    -- malformed unknown fields and bad tags end the message without an error
    local quiet = {
      {"\117", {}},                       -- unknown fixed32, truncated
      {"\123\8\1", {}},                   -- unknown group without its end
      {"\255", {}},                       -- a tag that never ends
      {"\8\1\255", {suit = "SUIT_BAMBOO"}},
      {"\122\1\8\16\2", {rank = 2}},      -- unknown bytes skipped, then a known field
      {"\123\8\1\124\16\2", {rank = 2}},  -- unknown group skipped
      {"\7", {}},                         -- wire type 7
    }
    for i, c in ipairs(quiet) do
      eq(pb.decode("fixture2.Tile", c[1]), c[2], "quiet " .. i)
    end
  )lua"),
            "");
}

// These are the rules for input that is valid but repeated, mixed or partial. Replacing a nested
// message differs from standard protobuf parsers, which merge repeated occurrences: here {rank =
// 1} followed by {suit = 1} leaves just the suit. Arrays and maps in a target table are the
// exception to overwriting, and a target value of the wrong kind, such as the string in names,
// gives way to a new array.
TEST_F(PbCodecTest, DecodeRules) {
  // The bool bytes 128, 2 form the varint 256, whose low byte is zero, so a decoder that kept only
  // that byte would wrongly give false. In the mixed array input, tag 10 brings a packed run {1,
  // 2} for field 1 and tag 8 adds a single 3; for the sint32 field 2, the raw values 2 and 4
  // unzigzag to 1 and 2. A map entry without a value counts as zero, so a is first 0 and then 7.
  EXPECT_EQ(Run(R"lua(
    pb.option("no_default_values")
    -- the last singular value wins; nested messages are replaced, not merged
    eq(pb.decode("fixture2.Hand", "\58\2\16\1\58\2\8\1"), {discarded = {suit = "SUIT_BAMBOO"}, discard = "discarded"})
    -- a later oneof member replaces the earlier one
    eq(pb.decode("fixture2.Hand", "\64\5\74\1x"), {discard_name = "x", discard = "discard_name"})
    -- numeric repeated fields accept both encodings, whatever the schema says
    eq(pb.decode("fixture2.Hand", "\10\2\1\2\8\3\16\2\18\1\4"), {unpacked = {1, 2, 3}, packed = {1, 2}})
    -- an empty packed run adds no array; proto3 defaults still give one
    eq(pb.decode("fixture3.Player", "\34\0"), {})
    pb.option("auto_default_values")
    eq(pb.decode("fixture3.Player", "\34\0").hand, {})
    pb.option("no_default_values")
    -- any non-zero varint is true
    eq(pb.decode("fixture2.Scalars", "\64\128\2").f_bool, true)
    -- map entries: missing key or value take their zero value; later entries win
    eq(pb.decode("fixture2.Hand", "\42\0"), {scores = {[""] = 0}})
    eq(pb.decode("fixture2.Hand", "\42\3\10\1a\42\5\10\1a\16\7"), {scores = {a = 7}})
    eq(pb.decode("fixture2.Hand", "\50\2\8\3"), {by_id = {[3] = {}}})
    -- decoding into a table overwrites scalars, appends to arrays, merges maps
    local t = {unpacked = {1}, scores = {a = 1}, names = "not a table", extra = true}
    local same = pb.decode("fixture2.Hand", pb.encode("fixture2.Hand", {unpacked = {2}, scores = {b = 2}, names = {"n"}}), t)
    assert(same == t)
    eq(t, {unpacked = {1, 2}, scores = {a = 1, b = 2}, names = {"n"}, extra = true})
    -- no data decodes an empty message
    eq(pb.decode("fixture2.Tile"), {})
    -- decoding a slice reads its unread bytes and leaves the slice alone
    local s = slice.new("\1\16\5")
    s:unpack("v")
    eq(pb.decode("fixture2.Tile", s), {rank = 5})
    assert(#s == 2)
  )lua"),
            "");
}

// The options change how decoded values appear in Lua, not the bytes. Number mode reads an
// unsigned value with all bits set as -1, and rounds 2^53 + 1 to 2^53 because a double cannot hold
// it. The text modes keep such values exact.
TEST_F(PbCodecTest, Int64AndEnumOptions) {
  // Text modes still return small values as numbers: -2147483648 and 4294967295 stay numbers,
  // while 4294967296 becomes "#4294967296". Code that reads these fields must therefore accept
  // both types. The comparison of re-encoded bytes runs while the hex mode is on; in number mode
  // the rounded sint64 could not give the original bytes back.
  EXPECT_EQ(Run(R"lua(
    local max = pb.encode("fixture2.Scalars", {f_uint64 = "#18446744073709551615", f_int64 = "#-9223372036854775808",
                                               f_fixed64 = 4294967296, f_sfixed64 = -1, f_sint64 = "#9007199254740993"})
    local t = pb.decode("fixture2.Scalars", max)
    eq(t, {f_uint64 = -1, f_int64 = -2^63, f_fixed64 = 2^32, f_sfixed64 = -1, f_sint64 = 2^53})
    pb.option("int64_as_string")
    eq(pb.decode("fixture2.Scalars", max), {f_uint64 = "#18446744073709551615", f_int64 = "#-9223372036854775808",
                                            f_fixed64 = "#4294967296", f_sfixed64 = -1, f_sint64 = "#9007199254740993"})
    eq(pb.decode("fixture2.Scalars", pb.encode("fixture2.Scalars", {f_uint64 = 4294967295, f_int64 = -2147483648})),
       {f_uint64 = 4294967295, f_int64 = -2147483648})
    pb.option("int64_as_hexstring")
    eq(pb.decode("fixture2.Scalars", max), {f_uint64 = "#0xFFFFFFFFFFFFFFFF", f_int64 = "#-0x8000000000000000",
                                            f_fixed64 = "#0x100000000", f_sfixed64 = -1, f_sint64 = "#0x20000000000001"})
    -- the text forms encode back to the same bytes
    eq(pb.encode("fixture2.Scalars", pb.decode("fixture2.Scalars", max)), max)
    pb.option("int64_as_number")
    pb.option("enum_as_value")
    eq(pb.decode("fixture2.Tile", "\8\3"), {suit = 3})
    pb.option("enum_as_name")
    eq(pb.decode("fixture2.Tile", "\8\3"), {suit = "SUIT_DOT"})
    fails("invalid option 'no_such_option'", pb.option, "no_such_option")
  )lua"),
            "");
}

// Without encode_order the encoder follows the table's own entries, whose order can depend on how
// the table was filled. With it, fields are looked up in number order, which makes the bytes
// repeatable and also lets __index supply values. The proxy shows both sides: its own table is
// empty, so it gives "10 04" with the option and nothing without it.
TEST_F(PbCodecTest, EncodeOrderGivesTheSameBytesForTheSameData) {
  // Tables a and b hold the same pairs, inserted in opposite orders. The loop then walks the
  // bytes: a tag of 9 gives number 1 and wire type 1. The value must be consumed by its wire type
  // (varint, eight bytes, four bytes, or length-prefixed), or the next read would take value bytes
  // for a tag. The strict comparison also rejects a field written twice.
  EXPECT_EQ(Run(R"lua(
    pb.option("encode_order")
    local a, b = {}, {}
    local names = {"f_double", "f_float", "f_int64", "f_uint64", "f_int32", "f_string", "f_enum", "f_sint64"}
    local values = {1.5, 2.5, -3, 4, -5, "six", "SUIT_DOT", -8}
    for i = 1, #names do a[names[i]] = values[i] end
    for i = #names, 1, -1 do b[names[i]] = values[i] end
    local bytes = pb.encode("fixture2.Scalars", a)
    assert(bytes == pb.encode("fixture2.Scalars", b))
    -- fields come out in field-number order
    local s, last = slice.new(bytes), 0
    while #s > 0 do
      local tag = s:unpack("v")
      local number = math.floor(tag / 8)
      assert(number > last)
      last = number
      local wire = tag % 8
      if wire == 0 then s:unpack("v") elseif wire == 1 then s:unpack("q") elseif wire == 5 then s:unpack("d") else s:unpack("s") end
    end
    -- with encode_order, values behind __index are encoded
    local proxy = setmetatable({}, {__index = {rank = 4}})
    eq(hex(pb.encode("fixture2.Tile", proxy)), "10 04")
    pb.option("no_encode_order")
    eq(pb.encode("fixture2.Tile", proxy), "")
  )lua"),
            "");
}

// Each row starts with pb.state(nil) so that flags from the row before do not leak in, which is
// why the schema is loaded again. In metatable mode a decoded table holds just its arrays, and
// scalars such as dbl are found through the metatable, so rawget sees nil. The defaults table is
// its own __index; that link is removed for the comparison with p2 and then put back, because the
// cached table also serves decoded messages. Passing true returns the cached table and drops it,
// so the next call builds another one.
TEST_F(PbCodecTest, DefaultsMatrix) {
  // Decoding "" for {proto2, proto3} under each defaults mode and extra flag.
  EXPECT_EQ(Run(R"lua(
    local p2 = {i32 = -42, u64 = -1, dbl = 2.5, flt = math.huge, flag = true, text = "东风", raw = "\1\2z", suit = "SUIT_DOT"}
    local p3 = {name = "", id = 0, seat = "EAST"}
    local arrays3 = {hand = {}, titles = {}, rounds = {}, labels = {}, winds = {}, ratios = {}}
    local function with(...)
      local t = {}
      for _, part in ipairs({...}) do for k, v in pairs(part) do t[k] = v end end
      return t
    end
    local rows = {
      -- mode, flags, proto2 result, proto3 result
      {"auto_default_values", {}, {}, with(p3, arrays3)},
      {"auto_default_values", {"decode_default_array"}, {list = {}}, with(p3, arrays3)},
      {"auto_default_values", {"decode_default_message"}, {tile = {}}, with(p3, arrays3, {stats = {wins = 0, losses = 0}})},
      {"use_default_values", {}, p2, with(p3, arrays3)},
      {"use_default_values", {"decode_default_array", "decode_default_message"}, with(p2, {list = {}, tile = {}}),
       with(p3, arrays3, {stats = {wins = 0, losses = 0}})},
      {"no_default_values", {}, {}, {}},
      {"no_default_values", {"decode_default_array"}, {list = {}}, arrays3},
      {"no_default_values", {"decode_default_message"}, {tile = {}}, {stats = {}}},
      {"use_default_metatable", {}, {}, arrays3},
    }
    for i, row in ipairs(rows) do
      pb.state(nil)
      assert(pb.loadfile(fixture_path))
      pb.option(row[1])
      for _, flag in ipairs(row[2]) do pb.option(flag) end
      eq(pb.decode("fixture2.Defaults", ""), row[3], "row " .. i .. " proto2")
      eq(pb.decode("fixture3.Player", ""), row[4], "row " .. i .. " proto3")
      eq(pb.decode("fixture3.Player", "\88\0\72\5").status, "waiting")  -- oneof and optional members get no defaults
    end
    -- the metatable mode serves scalars through pb.defaults
    local t = pb.decode("fixture2.Defaults", "\8\1")
    assert(rawget(t, "i32") == 1 and t.dbl == 2.5 and rawget(t, "dbl") == nil)
    assert(getmetatable(t) == pb.defaults("fixture2.Defaults"))
    assert(pb.decode("fixture3.Player", "").seat == "EAST")
    -- pb.defaults is cached until dropped
    local d = pb.defaults("fixture2.Defaults")
    assert(rawget(d, "__index") == d)
    d.__index = nil
    eq(d, p2)
    d.__index = d
    assert(pb.defaults("fixture2.Defaults", true) == d)
    assert(pb.defaults("fixture2.Defaults") ~= d)
    pb.option("enum_as_value")
    eq(pb.defaults("fixture2.Defaults").suit, 3)
    eq(pb.defaults("fixture3.Scalars").f_enum, 0)
    fails("type not found", pb.defaults, "no.Such")
    -- a type never gets default sub-tables of itself, so recursive types end
    pb.option("decode_default_message")
    eq(pb.decode("fixture2.Node", ""), {})
  )lua"),
            "");
}

// Decode hooks run from the inside out, since a message is complete only after its fields: Suit,
// Tile, Suit, Tile, Hand. Encode hooks run from the outside in, before the value is checked or
// written, so a Tile hook can turn the plain number 5 into {rank = 5}. That tile has no suit,
// hence the single Suit call in the encode order. A hook that returns nil leaves the value as it
// was.
TEST_F(PbCodecTest, HooksRunInOrderAndReplaceValues) {
  // The functions made by record share the variable order, not one table, so assigning a new table
  // restarts the log for hooks already created. Decode hooks are switched off before the second
  // half because the Tile hook there returns t.suit, which would replace the decoded tiles in the
  // final checks. Calling encode_hook with just a type name reads the current hook.
  EXPECT_EQ(Run(R"lua(
    local order = {}
    local function record(name) return function(v) order[#order + 1] = name end end
    assert(pb.hook("fixture2.Suit", record("Suit")) == nil)
    pb.hook("fixture2.Tile", record("Tile"))
    pb.hook("fixture2.Hand", record("Hand"))
    local bytes = pb.encode("fixture2.Hand", {tiles = {{suit = 1}, {suit = 2}}})
    pb.decode("fixture2.Hand", bytes)
    eq(order, {})                                   -- hooks are off by default
    pb.option("enable_hooks")
    pb.decode("fixture2.Hand", bytes)
    eq(order, {"Suit", "Tile", "Suit", "Tile", "Hand"})
    -- a non-nil result replaces the decoded value
    pb.hook("fixture2.Tile", function(t) return t.suit end)
    eq(pb.decode("fixture2.Hand", bytes).tiles, {"SUIT_BAMBOO", "SUIT_CHARACTER"})
    pb.option("disable_hooks")

    order = {}
    pb.encode_hook("fixture2.Hand", record("Hand"))
    pb.encode_hook("fixture2.Tile", function(v)
      order[#order + 1] = "Tile"
      if type(v) == "number" then return {rank = v} end
    end)
    pb.encode_hook("fixture2.Suit", record("Suit"))
    pb.option("enable_enchooks")
    local encoded = pb.encode("fixture2.Hand", {tiles = {{suit = 1}, 5}})
    eq(order, {"Hand", "Tile", "Suit", "Tile"})
    eq(pb.decode("fixture2.Hand", encoded).tiles, {{suit = "SUIT_BAMBOO"}, {rank = 5}})
    -- replacing returns the previous hook; nil removes it
    local previous = pb.encode_hook("fixture2.Tile", nil)
    assert(type(previous) == "function" and pb.encode_hook("fixture2.Tile") == nil)
    fails("function expected, got boolean", pb.hook, "fixture2.Tile", true)
    fails("type not found", pb.hook, "no.Such")
  )lua"),
            "");
}

// Two tiles are used so that the first hook call changes things while there is still work left.
// The forced collectgarbage makes anything released too early disappear at once rather than at
// some later allocation. Resetting to "\255" leaves a tag that never ends, which decoding treats
// as a quiet end of message, so reading the changed bytes would lose the second tile. The hook
// resets both b and s, so s has to be refilled before its own decode; ranks 3 and 4 tell that run
// from the first.
TEST_F(PbCodecTest, HooksMayChangeTheSchemaMidCall) {
  // A hook that clears or reloads the schema must not pull it from under the running call.
  EXPECT_EQ(Run(R"lua(
    pb.option("enable_hooks")
    pb.option("enable_enchooks")
    local bytes = pb.encode("fixture2.Hand", {tiles = {{rank = 1}, {rank = 2}}, names = {"x"}})
    pb.hook("fixture2.Tile", function(t) pb.clear() collectgarbage() return t end)
    eq(pb.decode("fixture2.Hand", bytes), {tiles = {{rank = 1}, {rank = 2}}, names = {"x"}})
    assert(pb.type("fixture2.Hand") == nil)
    assert(pb.loadfile(fixture_path))
    pb.option("enable_enchooks")
    pb.encode_hook("fixture2.Tile", function(t) pb.clear("fixture2.Hand", "names") assert(pb.loadfile(fixture_path)) collectgarbage() end)
    eq(pb.decode("fixture2.Hand", pb.encode("fixture2.Hand", {tiles = {{rank = 3}}, names = {"y"}})).tiles, {{rank = 3}})
    -- nor may a hook that changes the buffer or slice being decoded
    pb.encode_hook("fixture2.Tile", nil)
    local hand = pb.encode("fixture2.Hand", {tiles = {{rank = 1}, {rank = 2}}})
    local b, s = buffer.new(hand), slice.new(hand .. "")
    hand = nil
    pb.hook("fixture2.Tile", function(t) b:reset("\255") s:reset("\255") collectgarbage() return t end)
    eq(pb.decode("fixture2.Hand", b).tiles, {{rank = 1}, {rank = 2}})
    s:reset(pb.encode("fixture2.Hand", {tiles = {{rank = 3}, {rank = 4}}}))
    eq(pb.decode("fixture2.Hand", s).tiles, {{rank = 3}, {rank = 4}})
  )lua"),
            "");
}

// The end of an array is its first nil, not what Lua's # reports, because # may return either 16
// or 30 for a table filled to 30 with slot 17 cleared. The encoded result must therefore hold 16
// elements.
TEST_F(PbCodecTest, PackedArraysOfAnyLengthEndAtTheFirstNil) {
  // The long array runs from -19000 to 20000. Its 19 negative values take ten bytes each, so the
  // content passes 127 bytes and the length prefix needs more than one byte. Text such as
  // "9007199254740993" must not go through a double: it would round to 2^53, whose low 32 bits are
  // 0, and the last byte would be 00 instead of 01.
  EXPECT_EQ(Run(R"lua(
    local long, holed = {}, {}
    for i = 1, 40 do long[i] = i * 1000 - 20000 end
    for i = 1, 30 do holed[i] = i end
    holed[17] = nil
    eq(pb.decode("fixture3.Player", pb.encode("fixture3.Player", {hand = long})).hand, long)
    eq(#pb.decode("fixture3.Player", pb.encode("fixture3.Player", {hand = holed})).hand, 16)
    eq(pb.decode("fixture2.Hand", pb.encode("fixture2.Hand", {packed = {0, -1, "0x10", "#-3", 2^31 - 1}})).packed,
       {0, -1, 16, -3, 2^31 - 1})
    -- integer text is read exactly, also beyond 2^53 (the low 32 bits of 2^53 + 1 are 1)
    eq(hex(pb.encode("fixture3.Player", {hand = {"9007199254740993"}})), "22 01 01")
    eq(pb.decode("fixture3.Player", pb.encode("fixture3.Player", {winds = {"EAST", "NORTH", 1}})).winds,
       {"EAST", "NORTH", "SOUTH"})
  )lua"),
            "");
}

// The expected bytes are made before any hook is set. Each of the two tiles then triggers a
// complete inner encode and a failing one while the outer hand is half written, so the outer bytes
// must survive both. The later {"a", false} case fails after its first name was accepted, and the
// next encodes show that no partial output is carried over.
TEST_F(PbCodecTest, EncodesInsideHooksAndAfterErrorsKeepTheirOwnBytes) {
  // Top-level encodes share one reusable buffer; nested and failed ones must not corrupt it.
  EXPECT_EQ(Run(R"lua(
    local hand = {tiles = {{rank = 1}, {rank = 2}}, names = {"x"}}
    local plain = pb.encode("fixture2.Hand", hand)
    local player = pb.encode("fixture3.Player", {name = "p", hand = {1, 2}})
    local inner = {}
    pb.option("enable_enchooks")
    pb.encode_hook("fixture2.Tile", function(t)
      inner[#inner + 1] = pb.encode("fixture3.Player", {name = "p", hand = {1, 2}})
      assert(not pcall(pb.encode, "fixture3.Player", {name = true}))
    end)
    eq(pb.encode("fixture2.Hand", hand), plain)
    eq(inner, {player, player})
    pb.encode_hook("fixture2.Tile", nil)
    assert(not pcall(pb.encode, "fixture2.Hand", {names = {"a", false}}))
    eq(pb.encode("fixture2.Hand", hand), plain)
    eq(pb.encode("fixture3.Player", {name = "p", hand = {1, 2}}), player)
  )lua"),
            "");
}

// Values are matched to fields by position in ascending field number, so for Tile the first is
// suit and the second rank. A nil keeps its position but writes nothing: (nil, 7) gives "10 07".
// Adding or renumbering a field in a message shifts the positions for callers.
TEST_F(PbCodecTest, PackAndUnpackUseFieldNumberOrder) {
  // encode_order makes pb.encode write in the same order as pb.pack, so the bytes can be compared.
  // A buffer right after the type name is the output target, not the first value, and is returned.
  // The select("#") count includes nil results, so 13 is the number of positions fixture3.Player
  // yields even for empty input, and it changes when the schema gains a field.
  EXPECT_EQ(Run(R"lua(
    pb.option("encode_order")
    local bytes = pb.pack("fixture2.Tile", "SUIT_DOT", 5)
    assert(bytes == pb.encode("fixture2.Tile", {suit = "SUIT_DOT", rank = 5}))
    eq({pb.unpack("fixture2.Tile", bytes)}, {"SUIT_DOT", 5})
    eq(hex(pb.pack("fixture2.Tile", nil, 7)), "10 07")
    local b = buffer.new()
    assert(pb.pack("fixture2.Tile", b, 1) == b and b:tohex() == "08 01")
    local n = select("#", pb.unpack("fixture3.Player", ""))
    assert(n == 13, n)
    local name, id, seat, hand = pb.unpack("fixture3.Player", "")
    eq({name, id, seat, hand}, {"", 0, "EAST", {}})
    fails("type 'Nope' does not exists", pb.unpack, "Nope", "")
    fails("type 'Nope' does not exists", pb.pack, "Nope", 1)
  )lua"),
            "");
}

}  // namespace
}  // namespace tilehaven::test
