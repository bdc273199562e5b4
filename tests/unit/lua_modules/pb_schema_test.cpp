// Loading descriptor sets, looking into the loaded schema, clearing it, and pb states.
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

// gtest builds a new fixture object for each test, so the tests here may clear, extend or redefine
// the schema. The Lua chunks report through the string Run returns: an empty string is a pass.
// They are raw C++ literals, so an escape such as "\10" reaches Lua as written and means the byte
// with decimal value 10.
class PbSchemaTest : public PbLuaTest {
 protected:
  void SetUp() override {
    // gtest calls the most derived SetUp and no other, so the base setup runs only through this
    // call, and it has to come before the fixtures are loaded.
    PbLuaTest::SetUp();
    LoadFixtures();
  }
};

// The schema is cleared first, so the load starts from nothing. On success the offset is one past
// the last byte, counted from 1: #set + 1. The second load passes a buffer object where the first
// passed a string, and both forms must be accepted.
TEST_F(PbSchemaTest, LoadReportsSuccessAndTheOffsetReached) {
  std::string set = ReadFile(FixtureDescriptorSet());
  SetGlobal("set", set);
  EXPECT_EQ(Run(R"lua(
    pb.clear()
    local ok, offset = pb.load(set)
    assert(ok == true and offset == #set + 1, tostring(offset))
    -- the same set again merges without losing anything
    assert(pb.load(buffer.new(set)))
    eq({pb.type("fixture3.Player")}, {".fixture3.Player", "Player", "message"})
  )lua"),
            "");
}

// Each byte string is wire format, where a tag is field number * 8 + wire type: 10 is field 1 with
// a length, 34 is field 4 with a length. In the first case 16 is a varint field that gets skipped,
// with its value in bytes 2 to 4. The file starts at 5, its length is at 6, the package tag at 7,
// and the length 3 at position 8 has no data behind it, so 8 is reported. A message without a name
// is reported at its own tag instead: 3 for "\10\2\34\0". A wrong argument type raises an error
// rather than returning false.
TEST_F(PbSchemaTest, MalformedDescriptorsAreRejectedWithTheirOffset) {
  // {bytes, expected offset}: the 1-based position where the bad element starts.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"\16\255\255\1\10\2\18\3", 8},    -- file with a package longer than its message
      {"\10", 2},                         -- file without a length
      {"\10\9\18\3abc", 2},               -- length beyond the data
      {"\10\5\18\3abc\255", 8},           -- a truncated tag after a good file
      {"\10\4\34\2\8\1", 5},              -- message whose name is a varint
      {"\10\7\34\5\10\1M\18\0", 8},       -- a field with no name nor type
      {"\10\2\34\0", 3},                  -- a message without a name
      {"\10\6\42\4\18\2\8\1", 7},         -- an enum value whose name is a varint
      {"\10\3\34\1\255", 5},              -- a truncated tag inside a message
      {"\13\0\0", 2},                     -- a truncated fixed32 at top level
    }
    for i, c in ipairs(cases) do
      local ok, offset = pb.load(c[1])
      assert(ok == false, "case " .. i .. " was accepted")
      assert(offset == c[2], "case " .. i .. ": offset " .. tostring(offset) .. ", expected " .. c[2])
    end
    -- a rejected set changes nothing
    eq({pb.type("fixture2.Tile")}, {".fixture2.Tile", "Tile", "message"})
    fails("string/buffer/slice expected, got number", pb.load, 42)
  )lua"),
            "");
}

// A file that can't be opened gives nil, a message and the error number, in the manner of io.open,
// and raises nothing. Both the text and the code 2 are the system's own for a path that does not
// exist.
TEST_F(PbSchemaTest, LoadFileReportsMissingFiles) {
  EXPECT_EQ(Run(R"lua(
    local ok, message, code = pb.loadfile("/nonexistent/x.pb")
    assert(ok == nil and message == "/nonexistent/x.pb: No such file or directory" and code == 2, message)
  )lua"),
            "");
}

// The iterator finds its place from the name it is handed, the usual control variable of a generic
// for. An unknown name therefore ends the iteration with nil. Names come back with a leading dot,
// while pb.type is asked without one. A map field's entry type is listed too, with the kind "map"
// instead of "message".
TEST_F(PbSchemaTest, TypesListsEveryLiveTypeOnce) {
  EXPECT_EQ(Run(R"lua(
    local seen = {}
    for name, base, kind in pb.types() do
      assert(not seen[name], name)
      seen[name] = {base, kind}
    end
    eq(seen[".fixture2.Hand.Meld"], {"Meld", "message"})
    eq(seen[".fixture2.Suit"], {"Suit", "enum"})
    eq(seen[".fixture3.Player.RoundsEntry"], {"RoundsEntry", "map"})
    eq(seen[".fixture2.Hand.Bonus"], {"Bonus", "message"})
    local iterator = pb.types()
    assert(iterator(nil, ".no.Such") == nil)
    assert(pb.type("Nothing") == nil)
  )lua"),
            "");
}

// The results are name, number, type, default, label, then the oneof's name and its index from 0
// when the field belongs to one. Defaults arrive as text, "-42" for an int32, and an absent
// default leaves nil in fourth place so that the label stays fifth. An enum value yields just its
// name and number. Unknown types, names and numbers give nil, not an error.
TEST_F(PbSchemaTest, FieldDescribesNameNumberTypeDefaultLabelAndOneof) {
  EXPECT_EQ(Run(R"lua(
    eq({pb.field("fixture2.Defaults", "i32")}, {"i32", 1, "int32", "-42", "optional"})
    eq({pb.field("fixture2.Defaults", 8)}, {"suit", 8, ".fixture2.Suit", "SUIT_DOT", "optional"})
    eq({pb.field("fixture2.Defaults", "needed")}, {"needed", 10, "int32", nil, "optional"})
    eq({pb.field("fixture2.Hand", "unpacked")}, {"unpacked", 1, "int32", nil, "repeated"})
    eq({pb.field("fixture2.Hand", "packed")}, {"packed", 2, "sint32", nil, "packed"})
    eq({pb.field("fixture3.Player", "hand")}, {"hand", 4, "int32", nil, "packed"})
    eq({pb.field("fixture3.Player", "ratios")}, {"ratios", 13, "double", nil, "repeated"})
    eq({pb.field("fixture3.Player", "titles")}, {"titles", 5, "string", nil, "repeated"})
    eq({pb.field("fixture2.Hand", "discard_name")}, {"discard_name", 9, "string", nil, "optional", "discard", 0})
    eq({pb.field("fixture2.Hand", "note")}, {"note", 100, "string", nil, "optional"})
    eq({pb.field("fixture2.Hand", "bonus")}, {"bonus", 11, ".fixture2.Hand.Bonus", nil, "optional"})
    -- proto3 optional has presence but no oneof of its own
    eq({pb.field("fixture3.Player", "rank")}, {"rank", 11, "int32", nil, "optional"})
    eq({pb.field("fixture2.Suit", "SUIT_BELOW")}, {"SUIT_BELOW", -2})
    assert(pb.field("fixture2.Hand", "nope") == nil)
    assert(pb.field("fixture2.Hand", 99) == nil)
    assert(pb.field("no.Type", 1) == nil)
  )lua"),
            "");
}

// Results are gathered into tables keyed by name, so the test does not depend on the iteration
// order. An unknown type must still return something a for loop can call: the loop then runs zero
// times instead of raising an error.
TEST_F(PbSchemaTest, FieldsIteratesFieldsAndEnumValues) {
  EXPECT_EQ(Run(R"lua(
    local fields = {}
    for name, number, type in pb.fields("fixture2.Tile") do fields[name] = {number, type} end
    eq(fields, {suit = {1, ".fixture2.Suit"}, rank = {2, "int32"}})
    local values = {}
    for name, number in pb.fields("fixture3.Wind") do values[name] = number end
    eq(values, {EAST = 0, SOUTH = 1, WEST = 2, NORTH = 3})
    local count = 0
    for _ in pb.fields("no.Such") do count = count + 1 end
    assert(count == 0)
  )lua"),
            "");
}

TEST_F(PbSchemaTest, EnumMapsBothWays) {
  EXPECT_EQ(Run(R"lua(
    assert(pb.enum("fixture2.Suit", 3) == "SUIT_DOT")
    assert(pb.enum("fixture2.Suit", "SUIT_BELOW") == -2)
    assert(pb.enum("fixture2.Suit", -2) == "SUIT_BELOW")
    assert(pb.enum("fixture2.Suit", 7) == nil)
    assert(pb.enum("fixture2.Suit", "NOPE") == nil)
    assert(pb.enum("fixture2.Tile", 1) == nil)
  )lua"),
            "");
}

// The second result depends on what was asked. For a letter it is the type number used in
// descriptors, such as 18 for sint64; for a name it is the wire type, such as 1 for fixed64 or 2
// for a message. Since "!" answers both "gstart" and an unknown name, the letter alone can't tell
// them apart.
TEST_F(PbSchemaTest, TypefmtMapsLettersAndNames) {
  EXPECT_EQ(Run(R"lua(
    local letters = {F = "double", f = "float", I = "int64", U = "uint64", i = "int32", X = "fixed64",
                     x = "fixed32", b = "bool", t = "string", g = "group", S = "message", s = "bytes",
                     u = "uint32", v = "enum", y = "sfixed32", Y = "sfixed64", j = "sint32", J = "sint64"}
    for letter, name in pairs(letters) do
      local got, id = pb.typefmt(letter)
      assert(got == name, letter)
      local back, wire = pb.typefmt(name)
      assert(back == letter and type(wire) == "number", name)
    end
    eq({pb.typefmt("F")}, {"double", 1})
    eq({pb.typefmt("J")}, {"sint64", 18})
    eq({pb.typefmt("fixed64")}, {"X", 1})
    eq({pb.typefmt("varint")}, {"v", 0})
    eq({pb.typefmt("32bit")}, {"d", 5})
    eq({pb.typefmt("gstart")}, {"!", 3})
    eq({pb.typefmt("fixture2.Tile")}, {"message", 2})
    assert(pb.typefmt("?") == "!")
    assert(pb.typefmt("no.Such") == "!")
  )lua"),
            "");
}

// The Hand bytes are made while fixture2.Tile still exists, so they really contain a tile for the
// later decode to skip. Encoding after the clear leaves "\8\7", which is field 1 as a varint with
// value 7. In the Player bytes, fields 1 and 2 are now unknown and are passed over, and field 3
// with value 1 still decodes to SOUTH. The full clear comes last because it removes the types the
// earlier steps use.
TEST_F(PbSchemaTest, ClearingTypesFieldsAndEverything) {
  EXPECT_EQ(Run(R"lua(
    -- a cleared dependency: encode skips the field, decode gives nil for it
    local bytes = pb.encode("fixture2.Hand", {tiles = {{rank = 1}}, unpacked = {7}})
    pb.clear("fixture2.Tile")
    assert(pb.type("fixture2.Tile") == nil)
    eq(pb.decode("fixture2.Hand", bytes), {unpacked = {7}})
    eq(pb.encode("fixture2.Hand", {tiles = {{rank = 1}}, unpacked = {7}}), "\8\7")
    pb.clear("no.Such")
    -- one field, by name and by number
    pb.clear("fixture3.Player", "name")
    pb.clear("fixture3.Player", 2)
    assert(pb.field("fixture3.Player", "name") == nil and pb.field("fixture3.Player", "id") == nil)
    eq(pb.decode("fixture3.Player", "\10\1a\16\5\24\1").seat, "SOUTH")
    pb.clear()
    assert(pb.type("fixture3.Player") == nil)
    fails("type 'fixture3.Player' does not exists", pb.encode, "fixture3.Player", {})
  )lua"),
            "");
}

// Calling pb.state() without an argument returns the current state, while an explicit nil returns
// it and detaches it. Passing a state makes that one current and returns the one before, as the
// last switch from first to second shows. Types and options travel with the state: enum_as_value
// was set while first was current, so suit decodes as 1 rather than a name once first is back.
TEST_F(PbSchemaTest, StatesAreIndependent) {
  EXPECT_EQ(Run(R"lua(
    local first = pb.state()
    assert(tostring(first):find("^pb.State"))
    pb.option("enum_as_value")
    local old = pb.state(nil)            -- detach: the next call starts a fresh state
    assert(old == first)
    assert(pb.type("fixture2.Tile") == nil)
    local second = pb.state()
    assert(second ~= first)
    first:setdefault()
    assert(pb.state() == first and pb.type("fixture2.Tile") ~= nil)
    eq(pb.decode("fixture2.Tile", "\8\1"), {suit = 1})  -- the option belongs to the first state
    assert(pb.state(second) == first)
    assert(pb.type("fixture2.Tile") == nil)
  )lua"),
            "");
}

// The bytes follow descriptor.proto: in a field, 1 is the name, 3 the number, 4 the label and 5
// the type, where type 5 is int32. Hand is redefined with no fields at all, so tiles disappears,
// yet note, number 100, is an extension and survives. The round trip confirms both: tiles is
// dropped on encoding and note comes back.
TEST_F(PbSchemaTest, RedefinitionReplacesFieldsButKeepsExtensions) {
  // A second file redefines fixture2.Tile with one field and no longer knows Hand's extension.
  EXPECT_EQ(Run(R"lua(
    local function tag(n, w) return n * 8 + w end
    local field = buffer.pack("vsvvvvvv", tag(1, 2), "face", tag(3, 0), 7, tag(4, 0), 1, tag(5, 0), 5)
    local tile = buffer.pack("vsvs", tag(1, 2), "Tile", tag(2, 2), field)
    local hand = buffer.pack("vs", tag(1, 2), "Hand")
    local file = buffer.pack("vsvsvsvs", tag(1, 2), "again.proto", tag(2, 2), "fixture2", tag(4, 2), tile, tag(4, 2), hand)
    assert(pb.load(buffer.pack("vs", tag(1, 2), file)))
    assert(pb.field("fixture2.Tile", "rank") == nil)
    eq({pb.field("fixture2.Tile", "face")}, {"face", 7, "int32", nil, "optional"})
    assert(pb.field("fixture2.Hand", "tiles") == nil)
    eq({pb.field("fixture2.Hand", "note")}, {"note", 100, "string", nil, "optional"})
    eq(pb.decode("fixture2.Hand", pb.encode("fixture2.Hand", {note = "kept", tiles = {{}}})), {note = "kept"})
  )lua"),
            "");
}

// The field has type 11, a message, and names a type that no file defines. As a field it still
// encodes, to tag 10 and length 0, whatever the table holds, and decoding skips the two bytes
// inside. Asked for by name, the same type counts as absent: pb.type gives nil and encoding raises
// an error.
TEST_F(PbSchemaTest, ReferencedButUndefinedTypesActAsEmptyMessages) {
  EXPECT_EQ(Run(R"lua(
    local function tag(n, w) return n * 8 + w end
    local field = buffer.pack("vsvvvvvvvs", tag(1, 2), "ghost", tag(3, 0), 1, tag(4, 0), 1, tag(5, 0), 11,
                              tag(6, 2), ".nowhere.Ghost")
    local message = buffer.pack("vsvs", tag(1, 2), "Haunted", tag(2, 2), field)
    assert(pb.load(buffer.pack("vs", tag(1, 2), buffer.pack("vs", tag(4, 2), message))))
    assert(pb.type("nowhere.Ghost") == nil)
    eq(hex(pb.encode("Haunted", {ghost = {anything = 1}})), "0A 00")
    eq(pb.decode("Haunted", "\10\2\8\1"), {ghost = {}})
    fails("type 'nowhere.Ghost' does not exists", pb.encode, "nowhere.Ghost", {})
  )lua"),
            "");
}

// In Clash the third field shares its number with x and its name with the earlier y, so it removes
// both and one field is left. In Twice, A = 2 replaces A = 1 and thereby frees the number 1, so B
// = 1 clashes with nothing and two values remain. The break after more than three entries turns an
// endless iteration into a failed comparison.
TEST_F(PbSchemaTest, ClashingFieldsAndValuesLeaveOneOfEachNameAndNumber) {
  // message Clash { int32 x = 1; int32 y = 2; int32 y = 1; } and enum Twice { A = 1; A = 2; B = 1; }:
  // the last definition replaces every earlier one it clashes with, so iterating ends.
  EXPECT_EQ(Run(R"lua(
    local function tag(n, w) return n * 8 + w end
    local function field(name, number)
      return buffer.pack("vsvvvvvv", tag(1, 2), name, tag(3, 0), number, tag(4, 0), 1, tag(5, 0), 5)
    end
    local function value(name, number) return buffer.pack("vsvv", tag(1, 2), name, tag(2, 0), number) end
    local message = buffer.pack("vsvsvsvs", tag(1, 2), "Clash", tag(2, 2), field("x", 1), tag(2, 2), field("y", 2),
                                tag(2, 2), field("y", 1))
    local enum = buffer.pack("vsvsvsvs", tag(1, 2), "Twice", tag(2, 2), value("A", 1), tag(2, 2), value("A", 2),
                             tag(2, 2), value("B", 1))
    assert(pb.load(buffer.pack("vs", tag(1, 2), buffer.pack("vsvs", tag(4, 2), message, tag(5, 2), enum))))
    local fields, values = {}, {}
    for name, number in pb.fields("Clash") do
      fields[#fields + 1] = {name, number}
      if #fields > 3 then break end  -- a duplicate name would resume the iteration forever
    end
    for name, number in pb.fields("Twice") do
      values[#values + 1] = {name, number}
      if #values > 3 then break end
    end
    eq(fields, {{"y", 1}})
    eq(values, {{"A", 2}, {"B", 1}})
  )lua"),
            "");
}

// Inner, used inside rel.Outer, is found in the message's own scope. Outer.Inner, used inside
// rel.Other, is found one level up, in the package. Both must come back as the full name
// .rel.Outer.Inner. The bytes put each type ahead of the field that uses it, so references to
// later types are not covered here.
TEST_F(PbSchemaTest, RelativeTypeNamesResolveThroughScopes) {
  // A hand-made descriptor: package "rel", message Outer { message Inner {} Inner a = 1; } and
  // message Other { Outer.Inner b = 1; }, with type names written without the leading dot.
  EXPECT_EQ(Run(R"lua(
    local function tag(n, w) return n * 8 + w end
    local function field(name, number, type_name)
      return buffer.pack("vsvvvvvvvs", tag(1, 2), name, tag(3, 0), number, tag(4, 0), 1, tag(5, 0), 11,
                         tag(6, 2), type_name)
    end
    local inner = buffer.pack("vs", tag(1, 2), "Inner")
    local outer = buffer.pack("vsvsvs", tag(1, 2), "Outer", tag(3, 2), inner, tag(2, 2), field("a", 1, "Inner"))
    local other = buffer.pack("vsvs", tag(1, 2), "Other", tag(2, 2), field("b", 1, "Outer.Inner"))
    local file = buffer.pack("vsvsvs", tag(2, 2), "rel", tag(4, 2), outer, tag(4, 2), other)
    local set = buffer.pack("vs", tag(1, 2), file)
    assert(pb.load(set))
    eq({pb.field("rel.Outer", "a")}, {"a", 1, ".rel.Outer.Inner", nil, "optional"})
    eq({pb.field("rel.Other", "b")}, {"b", 1, ".rel.Outer.Inner", nil, "optional"})
  )lua"),
            "");
}

}  // namespace
}  // namespace tilehaven::test
