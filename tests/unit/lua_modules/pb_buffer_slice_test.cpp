// pb.buffer packing, pb.slice unpacking and levels, pb.conv conversions and pb.io files.
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

using PbBufferSliceTest = PbLuaTest;

// Packs values by a format string and compares the bytes as hex text, once through the plain
// function and once through a buffer object, which must return itself. As in the other tests here,
// one Lua chunk does its own checks with assert, eq and fails, and Run returns an empty string
// when it passes, so a failure shows up as the text compared with "".
TEST_F(PbBufferSliceTest, PackWritesWireVectors) {
  // The integer 4294967295 shows how the formats differ. "i" takes it as -1 and extends the sign
  // to 64 bits, giving ten bytes; "u" keeps 32 bits and needs five; "j" maps -1 to 1. Parentheses
  // prefix their content with its length: "((vvv))" has an inner length of 3 and an outer one of
  // 4, which counts the inner length byte. "#" takes an offset and inserts the length of
  // everything after it, so 7, 8 with offset 1 becomes 07 01 08.
  EXPECT_EQ(Run(R"lua(
    local rows = {
      {"vvv", {1, 2, 3}, "01 02 03"},
      {"d", {4294967295}, "FF FF FF FF"},
      {"q", {"#9223372036854775807"}, "FF FF FF FF FF FF FF 7F"},
      {"s", {"foo"}, "03 66 6F 6F"},
      {"c", {"foo"}, "66 6F 6F"},
      {"f", {0.125}, "00 00 00 3E"},
      {"F", {0.125}, "00 00 00 00 00 00 C0 3F"},
      {"(vvv)", {1, 2, 3}, "03 01 02 03"},
      {"((vvv))", {1, 2, 3}, "04 03 01 02 03"},
      {"i", {4294967295}, "FF FF FF FF FF FF FF FF FF 01"},
      {"j", {4294967295}, "01"},
      {"u", {4294967295}, "FF FF FF FF 0F"},
      {"J", {"#9223372036854775807"}, "FE FF FF FF FF FF FF FF FF 01"},
      {"U", {"#18446744073709551615"}, "FF FF FF FF FF FF FF FF FF 01"},
      {"I", {-1}, "FF FF FF FF FF FF FF FF FF 01"},
      {"x", {1}, "01 00 00 00"},
      {"y", {-1}, "FF FF FF FF"},
      {"X", {"#0x0102030405060708"}, "08 07 06 05 04 03 02 01"},
      {"Y", {-2}, "FE FF FF FF FF FF FF FF"},
      {"bb", {true, false}, "01 00"},
      {"t", {"ab"}, "02 61 62"},
      {"sv", {buffer.new("xy"), 5}, "02 78 79 05"},
      {"v#", {1, 0}, "01 01"},
      {"vv#", {7, 8, 1}, "07 01 08"},
      {"", {}, ""},
    }
    for i, row in ipairs(rows) do
      local got = hex(buffer.pack(row[1], unpack(row[2])))
      assert(got == row[3], "row " .. i .. " (" .. row[1] .. "): " .. got)
      -- and the same through a buffer object
      local b = buffer.new()
      assert(b:pack(row[1], unpack(row[2])) == b and b:tohex() == row[3], "buffer row " .. i)
    end
  )lua"),
            "");
}

// Each row holds a format, its values and the message that packing must raise. The unknown types
// are reported although no value follows them, and a space is an invalid format character, not a
// separator.
TEST_F(PbBufferSliceTest, PackErrors) {
  // A floating-point 2^64 does not fit a 64-bit integer and is refused instead of wrapping. The
  // last check pins the argument position: the format is argument 1, so the first value is
  // argument 2.
  EXPECT_EQ(Run(R"lua(
    local rows = {
      {"i", {true}, "number expected for type 'int32', got boolean"},
      {"i", {"zz"}, "number expected for type 'int32', got string"},
      {"F", {{}}, "number expected for type 'double', got table"},
      {"t", {1}, "string expected for type 'string', got number"},
      {"v", {true}, "number/string expected, got boolean"},
      {"v", {"@xyz"}, "integer format error: '@xyz'"},
      {"v", {2^64}, "number has no integer representation"},
      {"s", {1}, "string/buffer/slice expected, got number"},
      {"(v", {1}, "unmatch '(' in format"},
      {"v)", {1}, "unexpected ')' in format"},
      {string.rep("(", 101), {}, "format level overflow"},
      {"S", {}, "unknown type message"},
      {"g", {}, "unknown type group"},
      {"!", {}, "invalid formater: '!'"},
      {" v", {1}, "invalid formater: ' '"},
    }
    for i, row in ipairs(rows) do
      fails(row[3], buffer.pack, row[1], unpack(row[2]))
    end
    fails("bad argument #2 to '?' (number/string expected, got boolean)", buffer.pack, "v", true)
  )lua"),
            "");
}

// Follows buffers through building, reading, resetting and deleting. Strings, buffers and slices
// can all be joined, negative positions count from the end, and a range whose end precedes its
// start gives an empty string.
TEST_F(PbBufferSliceTest, BufferObject) {
  // fromhex appends to what is there: after "z", the text "41 4g2" skips the g and adds 0x41 and
  // 0x42, giving "zAB". A single digit left at the end is dropped, so "ff00f" yields two bytes.
  // Appending a buffer to itself matters because its storage may grow while it is also the source.
  EXPECT_EQ(Run(R"lua(
    local b = buffer("ab", buffer.new("cd"), slice.new("xefx", 2, 3))
    assert(#b == 6 and b:result() == "abcdef")
    assert(tostring(b):find("^pb.Buffer: "))
    eq(b:tohex(2, 3), "62 63")
    eq(b:result(-2), "ef")
    eq(b:result(5, 2), "")
    assert(b:reset("z") == b and b:result() == "z")
    assert(b:fromhex("41 4g2") == b)        -- non-digits are skipped
    eq(b:result(), "zAB")
    eq(buffer.fromhex("0a:0B c"), "\10\11")
    eq(pb.fromhex("ff00f"), "\255\0")
    eq(pb.tohex("\1\2\3", -2), "02 03")
    eq(pb.result(b, 2), b:result(2))
    b:delete()
    assert(#b == 0)
    b:pack("v", 1)                          -- still usable after delete
    eq(b:result(), "\1")
    b:pack("c", b)                          -- appending a buffer to itself
    eq(b:result(), "\1\1")
    fails("string/buffer/slice expected, got number", buffer.new, 1)
  )lua"),
            "");
}

// Reads the wire forms back and checks how the position moves. "@" returns the 1-based offset of
// the next byte, "*" jumps to an absolute offset and "+" moves relative to the current one;
// offsets beyond either end are clamped, so 99 in a three-byte string becomes 4.
TEST_F(PbBufferSliceTest, UnpackReadsWireVectors) {
  // The bytes 255, 1 decode as 127 + 1 * 128 = 255, and "@" then gives 3. When the data runs out
  // between values, a nil ends the results: "vvv" on one byte returns 1 and nil, two results in
  // all. The int64 option stays in force until it is changed, so the chunk switches back to
  // numbers before the remaining rows.
  EXPECT_EQ(Run(R"lua(
    eq({slice.unpack("\1\2\3", "vvv")}, {1, 2, 3})
    eq({slice.unpack("\255\255\255\255", "d")}, {4294967295})
    pb.option("int64_as_string")
    eq({slice.unpack("\255\255\255\255\255\255\255\127", "q")}, {"#9223372036854775807"})
    eq({slice.unpack("\255\255\255\255\255\255\255\255\255\1", "v")}, {"#18446744073709551615"})
    eq({slice.unpack("\255\255\255\255\255\255\255\255\255\1", "I")}, {-1})
    pb.option("int64_as_number")
    eq({slice.unpack("\3foo", "s")}, {"foo"})
    eq({slice.unpack("\0\0\0\62", "f")}, {0.125})
    eq({slice.unpack("\0\0\0\0\0\0\192\63", "F")}, {0.125})
    eq({slice.unpack("\255\1", "v@")}, {255, 3})
    eq({slice.unpack("\1", "v*v", 1)}, {1, 1})
    eq({slice.unpack("foobar", "cc", 3, 3)}, {"foo", "bar"})
    eq({slice.unpack("\255\255\255\127\255", "v")}, {0x0FFFFFFF})
    eq({slice.unpack("\255\255\255\255\15", "iuj")}, {-1})
    eq({slice.unpack("\1\3", "jj")}, {-1, -2})
    eq({slice.unpack("\255\255\255\255\1\0\0\0", "yx")}, {-1, 1})
    eq({slice.unpack("\3\1\0", "Jbb")}, {-2, true, false})
    eq({slice.unpack("abc", "+c", 1, 2)}, {"bc"})
    eq({slice.unpack("abc", "*c@", -1, 1)}, {"c", 4})
    eq({slice.unpack("abc", "*@", 99)}, {4})
    eq({slice.unpack("abc", "+@+@", 2^62, -2^62)}, {4, 1})
    eq({slice.unpack("", "v")}, {nil})
    eq(select("#", slice.unpack("\1", "vvv")), 2)          -- nil ends the values
    eq({slice.unpack(buffer.new("\2hi"), "s")}, {"hi"})
  )lua"),
            "");
}

// Data that breaks off inside a value raises an error, unlike data that has simply run out, which
// yields nil. The offset in the message is where the failing value starts, not where the bytes
// ended.
TEST_F(PbBufferSliceTest, UnpackErrors) {
  // The optional fourth column is the length argument for "c". It is passed only when present,
  // because the row without it checks the message for a missing argument. The "!" row with empty
  // data shows that the format is checked even when there is nothing to read.
  EXPECT_EQ(Run(R"lua(
    local rows = {
      {"\255", "v", "invalid varint value at offset 1"},
      {"\1\255\255\255\255\255\255\255\255\255\255\1", "vv", "invalid varint value at offset 2"},
      {"\1\2", "d", "invalid fixed32 value at offset 1"},
      {"\1\2\3\4\5", "q", "invalid fixed64 value at offset 1"},
      {"\5ab", "s", "invalid bytes value at offset 1"},
      {"\1ab", "vc", "invalid sub string at offset 2", 5},
      {"ab", "c", "format argument exceed"},
      {"ab", "!", "invalid formater: '!'"},
      {"", "!", "invalid formater: '!'"},
      {"ab", "g", "unknown type group"},
    }
    for i, row in ipairs(rows) do
      if row[4] then fails(row[3], slice.unpack, row[1], row[2], row[4]) else fails(row[3], slice.unpack, row[1], row[2]) end
    end
  )lua"),
            "");
}

// Enters and leaves nested ranges of one slice. enter reads a length prefix and narrows the view
// to that many bytes, and leave returns to an outer level whose position is already past them.
TEST_F(PbBufferSliceTest, SliceLevels) {
  // For the bytes 3, 1, 2, 3, level(-1) gives position, first and last offset: 2, 2, 4 inside the
  // nested range, while level 1 stands at 5. Those offsets count from the start of the data, but
  // "@" counts from the start of the level: after two reads it gives 3, not 4. The collectgarbage
  // call would expose a slice that does not keep its source string alive.
  EXPECT_EQ(Run(R"lua(
    local s = slice("\3\1\2\3")
    assert(s:level() == 1 and #s == 4)
    eq({s:level(-1)}, {1, 1, 4})
    assert(s:enter() == s)
    assert(s:level() == 2)
    eq({s:level(-1)}, {2, 2, 4})
    eq({s:level(1)}, {5, 1, 4})
    assert(s:level(3) == nil)
    eq(s:tohex(), "01 02 03")
    eq(s:result(-2), "\2\3")
    eq({s:unpack("vv@")}, {1, 2, 3})
    assert(#s == 1)
    eq({s:leave()}, {s, 1})
    assert(#s == 0)
    fails("level (3) exceed max level 1", s.leave, s, 3)
    -- leaving every level starts over on the whole data
    s:enter(2, 3)
    eq({s:level(-1)}, {2, 2, 3})
    eq({s:leave(2)}, {s, 1})
    eq({s:level(1)}, {1, 1, 4})
    fails("bytes wireformat expected at offset 1", function() slice.new("\5ab"):enter() end)
    -- a slice keeps its string alive and can be reset or viewed in part
    local part = slice.new("xxhello", 3)
    collectgarbage()
    eq({part:unpack("c", 5)}, {"hello"})
    assert(part:reset("\7", 1, 1) == part and part:unpack("v") == 7)
    part:delete()
    assert(#part == 0 and part:unpack("v") == nil)
    local copy = slice.new(slice.new("abc", 2))
    eq({copy:unpack("cc", 1, 1)}, {"b", "c"})
    assert(tostring(copy):find("^pb.Slice: "))
    local empty = slice.new()
    assert(#empty == 0 and #slice.new(empty) == 0)
  )lua"),
            "");
}

// Checks the number conversions without any buffer. The sint32 pairs run both ways: a value n >= 0
// maps to 2n and a negative one to -2n - 1, so -123 becomes 245 and 123 becomes 246.
TEST_F(PbBufferSliceTest, ConvMatchesTheWireEncodings) {
  // The 32-bit functions keep only the low 32 bits, so 0x12300000123 becomes 0x123. The order of
  // the options matters, as each changes how later results are written: encode_int32(-1) is
  // extended to 64 bits and appears first as an unsigned decimal string, then in hex. A lone "#"
  // fails because no digits follow it.
  EXPECT_EQ(Run(R"lua(
    local sint32 = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2, 4}, {-3, 5}, {-123, 245}, {123, 246}}
    for _, pair in ipairs(sint32) do
      eq(conv.encode_sint32(pair[1]), pair[2])
      eq(conv.decode_sint32(pair[2]), pair[1])
    end
    eq(conv.decode_sint32(0xFFFFFFFF), -2^31)
    eq(conv.decode_sint32(0xFFFFFFFE), 2^31 - 1)
    eq(conv.encode_int32("#0x12300000123"), 0x123)
    eq(conv.encode_int32(0xFFFFFFFF), -1)
    eq(conv.decode_int32("#0x123FFFFFFFE"), -2)
    eq(conv.encode_uint32(-1), 0xFFFFFFFF)
    eq(conv.encode_sint64(-1), 1)
    eq(conv.decode_sint64(3), -2)
    eq(conv.decode_float(conv.encode_float(0.125)), 0.125)
    eq(conv.encode_float(1), 0x3F800000)
    eq(conv.decode_double(conv.encode_double(-2.5)), -2.5)
    pb.option("int64_as_string")
    eq(conv.encode_int32(-1), "#18446744073709551615")
    eq(conv.encode_double(1), "#4607182418800017408")
    eq(conv.decode_double("#4607182418800017408"), 1)
    eq(conv.encode_sint64("#-9223372036854775808"), "#18446744073709551615")
    eq(conv.decode_sint64("#18446744073709551615"), "#-9223372036854775808")
    pb.option("int64_as_hexstring")
    eq(conv.encode_int32(-1), "#0xFFFFFFFFFFFFFFFF")
    eq(conv.decode_sint64("#18446744073709551615"), "#-0x8000000000000000")
    fails("number/string expected, got boolean", conv.encode_int32, true)
    fails("integer format error: '@xyz'", conv.encode_int32, "@xyz")
    fails("integer format error: '#'", conv.encode_int32, "#")
  )lua"),
            "");
}

// Writes a file from a string, a buffer and a slice, then reads it back. The zero byte inside the
// string shows that the content is handled as binary data.
TEST_F(PbBufferSliceTest, IoReadsAndDumpsFiles) {
  TemporaryFolder folder;
  // The chunk cannot know the temporary folder, so its file path is handed over as a global.
  SetGlobal("path", (folder / "out.bin").string());
  // File failures come back as nil and a message, and the missing file also gives the system error
  // number 2. A wrong argument type is raised as an error instead. The local io hides Lua's
  // standard library of that name within this chunk.
  EXPECT_EQ(Run(R"lua(
    local io = require "pb.io"
    assert(io.dump(path, "a\0", buffer.new("b"), slice.new("xc", 2)) == true)
    eq(io.read(path), "a\0bc")
    local ok, message, code = io.read(path .. ".missing")
    assert(ok == nil and message:find("No such file or directory", 1, true) and code == 2)
    ok, message = io.dump("/nonexistent/dir/file", "x")
    assert(ok == nil and message:find("^/nonexistent/dir/file: "))
    fails("string/buffer/slice expected, got number", io.dump, path, 1)
    assert(io.write() == true)
  )lua"),
            "");
}

}  // namespace
}  // namespace tilehaven::test
