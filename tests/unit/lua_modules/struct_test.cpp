// The struct module seen from Lua: formats, alignment, strings, errors and round trips.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "lua_modules/struct/lua_struct.h"

namespace {

// hex(s) shows bytes as "0A 00"; show(...) shows values as `10, "alo\0", 3` (integral numbers in
// full, other bytes of strings as decimal escapes).
constexpr const char* kHelpers = R"lua(
function hex(s)
  local spaced = s:gsub(".", function(c) return string.format("%02X ", c:byte()) end)
  return (spaced:gsub(" $", ""))
end
local function showValue(v)
  if type(v) == "string" then
    return '"' .. v:gsub("[^%w%p ]", function(c) return "\\" .. c:byte() end) .. '"'
  elseif type(v) == "number" then
    return v == math.floor(v) and string.format("%.0f", v) or string.format("%.17g", v)
  end
  return tostring(v)
end
function show(...)
  local shown = {}
  for i = 1, select("#", ...) do shown[i] = showValue((select(i, ...))) end
  return table.concat(shown, ", ")
end
)lua";

// Every test gets its own Lua state, with the module registered for require but not yet opened.
// Test bodies hand Lua source to Show, Hex or ErrorOf and compare the text that comes back, so
// values cross into C++ as printable strings.
class StructModule : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    // Stores the opener as package.preload.struct, where require looks first. The two gets leave
    // package and preload on the stack, lua_setfield consumes the function, and the pop removes
    // both tables.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_struct);
    lua_setfield(L, -2, "struct");
    lua_pop(L, 2);
    // hex and show are globals, so they outlive this chunk; showValue is local and lives on inside
    // show. If the helpers fail to load, the fatal assertion keeps gtest from running the test
    // body.
    ASSERT_EQ(Run(std::string(kHelpers) + " return 'ready'"), "ready");
  }

  // gtest calls this even after a fatal failure in SetUp, so the state is closed in that case too.
  void TearDown() override { lua_close(L); }

  // Runs a chunk and returns its first result as a string, or "error: <message>".
  std::string Run(const std::string& chunk) {
    // The call runs only if the chunk compiled, and either failure leaves its message on top of
    // the stack. Asking for exactly one result makes Lua pad with nil or drop extras, so there is
    // one value to pop. The "=" in the chunk name makes Lua print "test" as it is, which gives the
    // "test:1: " prefix that ErrorOf strips.
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return message;
    }
    // Numbers are converted to text here, but nil, booleans and tables give a null pointer. That
    // is why the tests wrap such results in tostring.
    const char* result = lua_tostring(L, -1);
    // The text is copied before the pop because Lua owns the characters and may free them once the
    // value has left the stack. The copy ends at the first zero byte, so binary results have to go
    // through hex or show.
    std::string text = result != nullptr ? result : "(not a string)";
    lua_pop(L, 1);
    return text;
  }

  // The expression is the last argument of show, so all its results are passed on: an unpack call
  // shows its values followed by the position.
  std::string Show(const std::string& expression) { return Run("local struct = require 'struct' return show(" + expression + ")"); }
  std::string Hex(const std::string& expression) { return Run("local struct = require 'struct' return hex(" + expression + ")"); }
  // The message of the error a statement raises, without the "test:1: " position. Called as a
  // statement, not as a tail call, so that Lua can name the function in "bad argument" messages.
  std::string ErrorOf(const std::string& statement) {
    // A statement that raises nothing gives 'no error', which matches no expected message. The
    // extra parentheses drop gsub's second result, the number of replacements. A statement that
    // does not even compile comes back from Run with the "error: " prefix.
    return Run("local struct = require 'struct' local ok, message = pcall(function() " + statement +
               " end) if ok then return 'no error' end return (message:gsub('^test:%d+: ', ''))");
  }

  lua_State* L = nullptr;
};

// One row of a table-driven test. The expression is Lua source in an ordinary C++ literal, so its
// backslashes are doubled: '\\10' reaches Lua as '\10', a single byte.
struct Case {
  const char* expression;
  const char* expected;
};

// Each byte brings its own leading space, so the result can be appended directly to a hex string:
// "89 13" + Zeros(2) is "89 13 00 00".
std::string Zeros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " 00";
  return text;
}

// Before require the global does not exist, since the opener is merely registered in preload.
// Afterwards the result of require, the global and the package.loaded entry must be one and the
// same table.
TEST_F(StructModule, RequireAndTheOpenerRegisterGlobalAndLoadedEntry) {
  EXPECT_EQ(Run("return tostring(struct)"), "nil");
  EXPECT_EQ(Run("local m = require 'struct' return tostring(m == struct and m == package.loaded.struct)"), "true");
  EXPECT_EQ(Run("return type(struct.pack) .. type(struct.unpack) .. type(struct.size)"), "functionfunctionfunction");

  // The host calls the opener directly while it opens the libraries.
  lua_State* fresh = luaL_newstate();
  luaL_openlibs(fresh);
  // The opener is called without require, so it has to set the global by itself. Afterwards the
  // global is at -1 and the table the opener returned at -2. The checks use EXPECT, not ASSERT, so
  // a failure still reaches lua_close for this state, which TearDown does not know.
  lua_pushcfunction(fresh, luaopen_struct);
  lua_call(fresh, 0, 1);
  lua_getglobal(fresh, "struct");
  EXPECT_TRUE(lua_istable(fresh, -1));
  EXPECT_TRUE(lua_rawequal(fresh, -1, -2));
  lua_close(fresh);
}

// Integers keep their low bytes: 65537 is 0x10001, so 'H' writes 01 00. Fractions are cut towards
// zero, making -3.9 into -3, or FD FF FF FF. Sizes above eight bytes extend the sign, hence nine
// bytes for -2 in 'i9'. 2^64 - 2^11 is the largest double below 2^64. A '<' or '>' holds until the
// next one, and 'x' writes a zero byte without using up an argument.
TEST_F(StructModule, PacksEachOptionInEitherOrder) {
  const std::vector<Case> cases = {
      {"struct.pack('<h', 10)", "0A 00"},
      {"struct.pack('>h', 10)", "00 0A"},
      {"struct.pack('<h', -10)", "F6 FF"},
      {"struct.pack('<H', 65537)", "01 00"},
      {"struct.pack('b B', -1, 255)", "FF FF"},
      {"struct.pack('<b', 200)", "C8"},
      {"struct.pack('<i3', 10)", "0A 00 00"},
      {"struct.pack('<I3', -10)", "F6 FF FF"},
      {"struct.pack('>i3', -2)", "FF FF FE"},
      {"struct.pack('<l', -2)", "FE FF FF FF FF FF FF FF"},
      {"struct.pack('>L', 1)", "00 00 00 00 00 00 00 01"},
      {"struct.pack('<T', 258)", "02 01 00 00 00 00 00 00"},
      {"struct.pack('<i', 3.9)", "03 00 00 00"},
      {"struct.pack('<i', -3.9)", "FD FF FF FF"},
      {"struct.pack('<i', '0x10')", "10 00 00 00"},
      {"struct.pack('<I4', 2^32 + 5)", "05 00 00 00"},
      {"struct.pack('<i8', -2^63)", "00 00 00 00 00 00 00 80"},
      {"struct.pack('>I8', 2^64 - 2^11)", "FF FF FF FF FF FF F8 00"},
      {"struct.pack('<i9', -2)", "FE FF FF FF FF FF FF FF FF"},
      {"struct.pack('>I10', 1)", "00 00 00 00 00 00 00 00 00 01"},
      {"struct.pack('<f', 0.125)", "00 00 00 3E"},
      {"struct.pack('>f', 0.125)", "3E 00 00 00"},
      {"struct.pack('<d', 0.125)", "00 00 00 00 00 00 C0 3F"},
      {"struct.pack('>d', -2)", "C0 00 00 00 00 00 00 00"},
      {"struct.pack('<h>h<h', 1, 1, 1)", "01 00 00 01 01 00"},
      {"struct.pack(' x b ', 7)", "00 07"},
      {"struct.pack('')", ""},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed expression tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(Hex(c.expression), c.expected) << c.expression;
  // 5001 is 0x1389, so the low bytes are 89 13, and 30 zeros fill up the 32 bytes, the largest
  // integer size allowed.
  EXPECT_EQ(Hex("struct.pack('<i32', 5001)"), "89 13" + Zeros(30));
  EXPECT_EQ(Hex("struct.pack('<i16', -1)"), Hex("string.rep('\\255', 16)"));
}

// A 'c' with a size takes that many leading bytes of a longer string, and a bare 'c' takes one.
// 'c0' writes the whole string with neither a length nor a terminator, so in 'bc0' the caller
// packs the length 3 itself. 's' adds a zero byte but does not stop at one inside the string. A
// number is accepted as a string, so 12 becomes "12".
TEST_F(StructModule, PacksStrings) {
  const std::vector<Case> cases = {
      {"struct.pack('c4', 'alo alo')", "61 6C 6F 20"},
      {"struct.pack('c', 'xyz')", "78"},
      {"struct.pack('c0', 'abc')", "61 62 63"},
      {"struct.pack('c0', '')", ""},
      {"struct.pack('c2', 12)", "31 32"},
      {"struct.pack('s', 'ab')", "61 62 00"},
      {"struct.pack('s', 'a\\0b')", "61 00 62 00"},
      {"struct.pack('bc0', 3, 'alo')", "03 61 6C 6F"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.expression), c.expected) << c.expression;
}

// In '!2 b i4 h' the integer would need 4 but the maximum is 2, so it goes from offset 1 to 2 and
// ends at 6, where h already fits: 8 bytes in total. '!1' switches padding off from that point on,
// and a format without '!' has none to begin with.
TEST_F(StructModule, AlignsToTheSmallerOfItemSizeAndMaximum) {
  const std::vector<Case> cases = {
      {"struct.pack('!4 b h', 1, 2)", "01 00 02 00"},
      {"struct.pack('!4 b i', 1, 2)", "01 00 00 00 02 00 00 00"},
      {"struct.pack('!2 b i4 h', 1, 2, 3)", "01 00 02 00 00 00 03 00"},
      {"struct.pack('>!4 b f', 1, 0.125)", "01 00 00 00 3E 00 00 00"},
      {"struct.pack('!8 x d', 0)", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      // Strings are never aligned, but they move the offset the next item aligns from.
      {"struct.pack('!4 c1 s h', 'a', 'b', 1)", "61 62 00 00 01 00"},
      {"struct.pack('!4 b !1 h', 1, 2)", "01 02 00"},
      {"struct.pack('b i', 1, 2)", "01 02 00 00 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.expression), c.expected) << c.expression;
}

// A bare '!' pads d to offset 8, and '!16' does no more than that because d's own size is the
// smaller limit. Nothing is added at the end, unlike in a C struct: '!2 bi3' puts i3 at offset 2
// and gives 5, not 6. '!4 i6' is allowed because its alignment is 4, the smaller of the two.
TEST_F(StructModule, SizesIncludePadding) {
  const std::vector<Case> cases = {
      {"''", "0"},         {"' <>!4 '", "0"},    {"'b'", "1"},      {"'B'", "1"},      {"'h'", "2"},       {"'H'", "2"},
      {"'i'", "4"},        {"'I'", "4"},         {"'l'", "8"},      {"'L'", "8"},      {"'T'", "8"},       {"'f'", "4"},
      {"'d'", "8"},        {"'x'", "1"},         {"'i7'", "7"},     {"'c'", "1"},      {"'c10'", "10"},    {"'bd'", "9"},
      {"'!1 bd'", "9"},    {"'!2 bd'", "10"},    {"'!4 bd'", "12"}, {"'!8 bd'", "16"}, {"'! bd'", "16"},   {"'!16 bd'", "16"},
      {"'!8 xi4'", "8"},   {"'!2 b i4 h'", "8"}, {"'!4 i6'", "6"},  {"'!2 bi3'", "5"}, {"'!8 c3 h'", "6"}, {"'!4 bi8'", "12"},
      {"'!8 bi32'", "40"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(std::string("struct.size(") + c.expression + ")"), c.expected) << c.expression;
  }
}

// The last result is the position after the bytes read, counted from 1. Results are doubles, so
// eight bytes of 255 under 'I8', which is 2^64 - 1, round up to 18446744073709551616. Wider
// integers use their upper bytes too: a ninth byte of 1 gives 2^64, and 255 there under 'i9' gives
// -2^64.
TEST_F(StructModule, UnpacksNumbers) {
  const std::vector<Case> cases = {
      {"struct.unpack('<h', '\\10\\0')", "10, 3"},
      {"struct.unpack('>h', '\\0\\10')", "10, 3"},
      {"struct.unpack('<h', '\\246\\255')", "-10, 3"},
      {"struct.unpack('<H', '\\246\\255')", "65526, 3"},
      {"struct.unpack('>I3', '\\255\\255\\235')", "16777195, 4"},
      {"struct.unpack('<i3', '\\246\\255\\255')", "-10, 4"},
      {"struct.unpack('b B', '\\255\\255')", "-1, 255, 3"},
      {"struct.unpack('<i', '\\0\\0\\0\\128')", "-2147483648, 5"},
      {"struct.unpack('<i32', struct.pack('<i32', 5001))", "5001, 33"},
      {"struct.unpack('<I8', ('\\255'):rep(8))", "18446744073709551616, 9"},
      {"struct.unpack('<i8', ('\\0'):rep(7) .. '\\128')", "-9223372036854775808, 9"},
      {"struct.unpack('<i16', ('\\255'):rep(16))", "-1, 17"},
      {"struct.unpack('>i12', ('\\255'):rep(4) .. '\\128' .. ('\\0'):rep(7))", "-9223372036854775808, 13"},
      {"struct.unpack('<I9', ('\\0'):rep(8) .. '\\1')", "18446744073709551616, 10"},
      {"struct.unpack('<i9', ('\\0'):rep(8) .. '\\255')", "-18446744073709551616, 10"},
      {"struct.unpack('>f', '\\62\\0\\0\\0')", "0.125, 5"},
      {"struct.unpack('<d', struct.pack('<d', 0.1))", "0.10000000000000001, 9"},
      {"struct.unpack('>d', struct.pack('>d', math.pi))", "3.1415926535897931, 9"},
      {"struct.unpack('<h>h', '\\1\\0\\0\\1')", "1, 1, 5"},
      {"struct.unpack('x b', '\\1\\2')", "2, 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.expression), c.expected) << c.expression;
}

// For 's' the position moves past the terminator, but the zero is not part of the result. 'c0'
// consumes just the value directly before it: with 'bbc0' the 7 stays in the results and the 2
// becomes the length. That value may also be a numeric string, as in 'c1c0', where "3" counts
// three bytes.
TEST_F(StructModule, UnpacksStrings) {
  const std::vector<Case> cases = {
      {"struct.unpack('c2', 'abc')", R"("ab", 3)"},
      {"struct.unpack('c', 'abc')", R"("a", 2)"},
      {"struct.unpack('s', 'ab\\0cd')", R"("ab", 4)"},
      {"struct.unpack('ss', 'a\\0\\0')", R"("a", "", 4)"},
      // 'c0' replaces the size before it with the bytes it counts.
      {"struct.unpack('bc0', '\\3alo')", R"("alo", 5)"},
      {"struct.unpack('<hc0', '\\2\\0abc')", R"("ab", 5)"},
      {"struct.unpack('bbc0', '\\7\\2ab')", R"(7, "ab", 5)"},
      {"struct.unpack('bc0', '\\0')", R"("", 2)"},
      {"struct.unpack('Bc0B', '\\1a\\2')", R"("a", 2, 4)"},
      {"struct.unpack('c1c0', '3abc')", R"("abc", 5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.expression), c.expected) << c.expression;
}

// One past the end is a legal start, so an empty format at 4 in 'abc' returns 4. Positions are cut
// to integers, and numeric strings work. With '!8d' from position 3 the offset is 2, which rounds
// up to 8, so the double is read from bytes 9 to 16 and the next position is 17.
TEST_F(StructModule, UnpacksFromAnInitialPosition) {
  const std::vector<Case> cases = {
      {"struct.unpack('b', 'abc', 2)", "98, 3"},
      {"struct.unpack('b', 'alo', 3)", "111, 4"},
      {"struct.unpack('<h', '\\0\\1\\0', 2)", "1, 4"},
      {"struct.unpack('', 'abc', 4)", "4"},
      {"struct.unpack('b', 'abc', 1.9)", "97, 2"},
      {"struct.unpack('b', 'abc', '2')", "98, 3"},
      {"struct.unpack('>!', '')", "1"},
      // Alignment counts from the start of the string, not from the initial position.
      {"struct.unpack('!8d', struct.pack('!8 xd', 12), 3)", "12, 17"},
      {"struct.unpack('!4 h', 'xx\\5\\0', 2)", "5, 5"},
      {"struct.unpack('!4 bh', '\\1\\0\\2\\0')", "1, 2, 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.expression), c.expected) << c.expression;
}

// Format faults are blamed on argument 1. Digits count only directly after an option that takes a
// size, so the 3 in 'b3' is read as an option of its own. An integer's alignment, the smaller of
// its size and the maximum, must be a power of 2: 'i3' fails under '!4' because the smaller is 3.
// struct.size refuses 's' and 'c0', whose length depends on the data.
TEST_F(StructModule, FormatErrors) {
  const std::vector<Case> cases = {
      {"struct.pack('z')", "bad argument #1 to 'pack' (invalid format option 'z')"},
      {"struct.unpack('z', '')", "bad argument #1 to 'unpack' (invalid format option 'z')"},
      {"struct.size('z')", "bad argument #1 to 'size' (invalid format option 'z')"},
      {"struct.pack('3', 1)", "bad argument #1 to 'pack' (invalid format option '3')"},
      {"struct.pack('b3', 1)", "bad argument #1 to 'pack' (invalid format option '3')"},
      {"struct.size('=i')", "bad argument #1 to 'size' (invalid format option '=')"},
      {"struct.size('i\\0')", "bad argument #1 to 'size' (invalid format option '\\0')"},
      {"struct.size('!3')", "bad argument #1 to 'size' (alignment 3 is not a power of 2)"},
      {"struct.size('!0 i')", "bad argument #1 to 'size' (alignment 0 is not a power of 2)"},
      {"struct.size('i40')", "bad argument #1 to 'size' (integral size 40 is larger than limit of 32)"},
      {"struct.pack('I33', 1)", "bad argument #1 to 'pack' (integral size 33 is larger than limit of 32)"},
      {"struct.size('i0')", "bad argument #1 to 'size' (integral size 0 is not allowed ('i0'))"},
      {"struct.size('c99999999999')", "bad argument #1 to 'size' (number 99999999999 after 'c' is larger than limit of 2147483647)"},
      {"struct.size('!8 i3')", "bad argument #1 to 'size' (alignment 3 of option 'i3' is not a power of 2)"},
      {"struct.pack('!8 b i6', 1, 2)", "bad argument #1 to 'pack' (alignment 6 of option 'i6' is not a power of 2)"},
      {"struct.unpack('!4 i3', 'abc')", "bad argument #1 to 'unpack' (alignment 3 of option 'i3' is not a power of 2)"},
      {"struct.size('s')", "bad argument #1 to 'size' (option 's' has no fixed size)"},
      {"struct.size('bc0')", "bad argument #1 to 'size' (option 'c0' has no fixed size)"},
      {"struct.size()", "bad argument #1 to 'size' (string expected, got no value)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.expected) << c.expression;
}

// The format is argument 1, so the first value is argument 2. 'x' takes no value and does not
// shift the count: the bad string in 'x i' is still argument 2. A string shorter than its 'c' size
// is refused, not padded.
TEST_F(StructModule, PackArgumentErrors) {
  const std::vector<Case> cases = {
      {"struct.pack('c4', 'alo')", "bad argument #2 to 'pack' (string too short)"},
      {"struct.pack('i')", "bad argument #2 to 'pack' (number expected, got no value)"},
      {"struct.pack('bb', 1, {})", "bad argument #3 to 'pack' (number expected, got table)"},
      {"struct.pack('x i', 'x1')", "bad argument #2 to 'pack' (number expected, got string)"},
      {"struct.pack('i', 1/0)", "bad argument #2 to 'pack' (number inf has no integer representation)"},
      {"struct.pack('d s', 1, {})", "bad argument #3 to 'pack' (string expected, got table)"},
      {"struct.pack('c0')", "bad argument #2 to 'pack' (string expected, got no value)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.expected) << c.expression;
  // Only the start of the message is compared, since platforms print a NaN differently, for
  // example as "nan" or "-nan". A find result of 0 means the message begins with this text.
  EXPECT_EQ(ErrorOf("struct.pack('i', 0/0)").find("bad argument #2 to 'pack' (number "), 0u);
}

// In a string of three bytes, position 4 is still legal, so reading there fails for lack of data,
// while 5 is out of the string. Padding counts as well: '!4 bi' reads its integer from offset 4,
// where two of six bytes are left. A size of 255 read through the signed 'b' becomes -1. The last
// case has enough data and fails on the number of results alone.
TEST_F(StructModule, UnpackDataErrors) {
  const char* tooShort = "bad argument #2 to 'unpack' (data string too short)";
  const char* outOfString = "bad argument #3 to 'unpack' (initial position out of string)";
  const char* needsSize = "bad argument #1 to 'unpack' (format 'c0' needs a previous size)";
  const std::vector<Case> cases = {
      {"struct.unpack('b', 'alo', 4)", tooShort},
      {"struct.unpack('<i4', '\\1\\2\\3')", tooShort},
      {"struct.unpack('d', ('\\0'):rep(7))", tooShort},
      {"struct.unpack('x', '')", tooShort},
      {"struct.unpack('bb', 'a')", tooShort},
      {"struct.unpack('c4', 'abc')", tooShort},
      {"struct.unpack('!4 bi', '\\1\\0\\0\\0\\1\\2')", tooShort},
      {"struct.unpack('bc0', '\\5ab')", tooShort},
      {"struct.unpack('b', 'alo', 0)", outOfString},
      {"struct.unpack('b', 'alo', 5)", outOfString},
      {"struct.unpack('b', 'alo', -1)", outOfString},
      {"struct.unpack('b', 'alo', 0/0)", outOfString},
      {"struct.unpack('c0', 'abc')", needsSize},
      {"struct.unpack('c0', 'abc', 1)", needsSize},
      {"struct.unpack('c1c0', 'xabc')", needsSize},
      {"struct.unpack('bc0', '\\255')", "bad argument #2 to 'unpack' (invalid size -1 for format 'c0')"},
      {"struct.unpack('s', 'abc')", "bad argument #2 to 'unpack' (unfinished string in data)"},
      {"struct.unpack('b')", "bad argument #2 to 'unpack' (string expected, got no value)"},
      {"struct.unpack(('b'):rep(10000), ('\\0'):rep(10000))", "stack overflow (too many results)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.expected) << c.expression;
}

// The first record shows the layout: b at 0, i at 4, h at 8, d at 12 because '!4' caps its
// alignment, 'text' and its zero at 20, c3 at 25, f at 28. That makes 32 bytes, so unpacking must
// end with position 33. The size check skips formats with 's', for which struct.size raises an
// error. The numbers fit their formats exactly, so plain comparison works.
TEST_F(StructModule, MixedRecordsRoundTrip) {
  EXPECT_EQ(Run(R"lua(
    local struct = require 'struct'
    local records = {
      {'<!4 b i h d s c3 f', -5, 70000, -300, 2.5, 'text', 'abc', 0.25},
      {'>!8 B I2 l L T x d', 200, 65535, -2^53, 2^53, 12345, -1e300},
      {'!2 h i5 >I7 <i3 c1', -1, -2^39, 2^53 - 1, 8388607, 'z'},
      {'<i16 >I24 i32', -123456789, 2^52 + 1, -2^52},
    }
    for _, record in ipairs(records) do
      local format = record[1]
      local packed = struct.pack(format, unpack(record, 2))
      local out = {struct.unpack(format, packed)}
      if out[#out] ~= #packed + 1 then return format .. ': position ' .. out[#out] end
      if not format:find('s') and #packed ~= struct.size(format) then return format .. ': size' end
      for i = 2, #record do
        if out[i - 1] ~= record[i] then return format .. ': value ' .. (i - 1) .. ' is ' .. tostring(out[i - 1]) end
      end
    end
    return 'ok'
  )lua"),
            "ok");
}

// For one byte the limits are -128 and 127 for 'i' and 255 for 'I'. From seven bytes on, 8 * size
// exceeds 53, so the values stay at the 53-bit limits and the upper bytes hold nothing but the
// sign or zeros. The position is checked as well, so a value that survives with the wrong number
// of bytes read still fails.
TEST_F(StructModule, IntegersOfEverySizeRoundTripAtTheirLimits) {
  EXPECT_EQ(Run(R"lua(
    local struct = require 'struct'
    for size = 1, 32 do
      -- Doubles hold integers exactly up to 2^53.
      local bits = math.min(8 * size, 53)
      local values = {
        ['i'] = {0, 1, -1, 2^(bits - 1) - 1, -2^(bits - 1)},
        ['I'] = {0, 1, 2^bits - 1},
      }
      for letter, list in pairs(values) do
        for _, order in ipairs({'<', '>'}) do
          local format = order .. letter .. size
          for _, value in ipairs(list) do
            local packed = struct.pack(format, value)
            local back, position = struct.unpack(format, packed)
            if #packed ~= size or back ~= value or position ~= size + 1 then
              return format .. ' ' .. string.format('%.0f', value) .. ' came back as ' .. string.format('%.0f', back)
            end
          end
        end
      end
    end
    return 'ok'
  )lua"),
            "ok");
}

}  // namespace
