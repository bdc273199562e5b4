// Composite formatting: value texts, items, escapes, alignment, format strings and misuse.
#include "platform/util/composite_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tilehaven {
namespace {

// Checks formatting in two layers: the text a single FormatValue prints, and the filling of
// numbered items in a format string from a list of arguments. Tables of cases drive the larger
// tests, each row pairing an input with its exact text or with part of an error message. Malformed
// formats and unsupported format strings must throw FormatError, so a caller gets either a
// complete text or an exception.
struct ValueCase {
  // Built implicitly from the literal in each row, so the C++ type picks the formatting: 5, 5.0
  // and 0.1f are an integer, a double and a float.
  FormatValue value;
  std::string expected;
};

TEST(FormatValueTest, PrintsLikeTheDotNetDefaults) {
  const double inf = std::numeric_limits<double>::infinity();
  // Floating values print with just enough digits to read back the same, hence the long text for
  // 0.1 + 0.2 and the short one for 0.1f. Large values change to an exponent later for double than
  // for float: 1e16 is still written out and 1e17 is not, against 1e8 and 1e9. On the small side
  // 0.0001 is written out and 0.00001 becomes 1E-05, with at least two exponent digits. A null
  // character pointer prints as empty text.
  const std::vector<ValueCase> cases = {
      {5, "5"},
      {-42, "-42"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {5.0, "5"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100"},
      {1e16, "10000000000000000"},
      {1e17, "1E+17"},
      {123456789012345.0, "123456789012345"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "1E+20"},
      {1.5e300, "1.5E+300"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {1.25e-7, "1.25E-07"},
      {0.0, "0"},
      {-0.0, "-0"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {0.1f, "0.1"},
      {0.5f, "0.5"},
      {16777216.0f, "16777216"},
      {1e8f, "100000000"},
      {1e9f, "1E+09"},
      {true, "True"},
      {false, "False"},
      {"文本", "文本"},
      {std::string("text"), "text"},
      {nullptr, ""},
      {static_cast<const char*>(nullptr), ""},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(c.value.ToString(), c.expected);
}

TEST(FormatValueTest, KindFollowsTheConstructedType) {
  EXPECT_EQ(FormatValue(7).kind(), FormatValue::Kind::Integer);
  EXPECT_EQ(FormatValue(7u).kind(), FormatValue::Kind::Unsigned);
  EXPECT_EQ(FormatValue(7.0f).kind(), FormatValue::Kind::Single);
  EXPECT_EQ(FormatValue(7.0).kind(), FormatValue::Kind::Double);
  EXPECT_EQ(FormatValue(true).kind(), FormatValue::Kind::Boolean);
  // Worth its own check, because C++ converts a character pointer to bool more readily than to a
  // class type such as std::string.
  EXPECT_EQ(FormatValue("7").kind(), FormatValue::Kind::Text);
  EXPECT_EQ(FormatValue().kind(), FormatValue::Kind::Null);
}

struct FormatCase {
  const char* format;
  // May hold more values than the format uses; the extra ones are ignored, but an index past the
  // end is an error.
  std::vector<FormatValue> args;
  std::string expected;
};

TEST(CompositeFormatTest, FillsItems) {
  // A positive alignment pads on the left and a negative one on the right, and neither cuts a
  // longer text: 12345 stays whole in width 2. Width counts UTF-16 units, so in width 3 the
  // one-unit character gets two spaces and the two-unit tile only one. In "{{{0}}}" the outer
  // pairs become literal braces around the item. D3 counts digits without the sign, giving -007.
  // F0 turns the exact tie 2.5 into 2, and text, booleans and infinity ignore the format string.
  const std::vector<FormatCase> cases = {
      {"no items", {}, "no items"},
      {"{0}", {5}, "5"},
      {"a{0}b{1}c", {1, "x"}, "a1bxc"},
      {"{1}{0}{1}", {"a", "b"}, "bab"},
      {"unused {0}", {1, 2, 3}, "unused 1"},
      {"暂停时间过长:{0} 断开连接 ", {20.5}, "暂停时间过长:20.5 断开连接 "},
      {"{{0}}", {5}, "{0}"},
      {"{{{0}}}", {5}, "{5}"},
      {"}}{{", {}, "}{"},
      {"[{0,5}]", {42}, "[   42]"},
      {"[{0,-5}]", {42}, "[42   ]"},
      {"[{0,2}]", {12345}, "[12345]"},
      {"[{0 , -4 }]", {"ab"}, "[ab  ]"},
      {"[{0,3}]", {"中"}, "[  中]"},
      {"[{0,3}]", {"\xF0\x9F\x80\x84"}, "[ \xF0\x9F\x80\x84]"},  // a mahjong tile: two UTF-16 units
      {"{0:D3}", {7}, "007"},
      {"{0:d3}", {-7}, "-007"},
      {"{0:D}", {-7}, "-7"},
      {"{0:F}", {2.5}, "2.50"},
      {"{0:F2}", {2.675}, "2.67"},  // the double just below 2.675
      {"{0:F0}", {2.5}, "2"},
      {"{0:F1}", {0.1f}, "0.1"},
      {"{0:F2}", {5}, "5.00"},
      {"{0:F2}", {-0.001}, "-0.00"},
      {"{0,8:F3}", {3.14159}, "   3.142"},
      {"{0:F2}", {std::numeric_limits<double>::infinity()}, "Infinity"},
      {"{0:whatever}", {"text"}, "text"},
      {"{0:X}", {true}, "True"},
      {"{0}|{1}", {nullptr, false}, "|False"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(CompositeFormat(c.format, c.args), c.expected) << "format: " << c.format;
  }
}

// Each argument becomes a FormatValue of its own kind, so mixed types can share one call. With no
// arguments a plain text passes through unchanged.
TEST(CompositeFormatTest, VariadicFormMatchesTheListForm) {
  EXPECT_EQ(Format("{0}-{1}-{2}-{3}", 1, 2.5, "three", true), "1-2.5-three-True");
  EXPECT_EQ(Format("plain"), "plain");
}

struct ErrorCase {
  const char* format;
  std::vector<FormatValue> args;
  // Matched as a substring, so a row may leave out the quoted format or the position.
  std::string messagePart;
};

TEST(CompositeFormatTest, MalformedFormatsThrowWithTheFormatAndPosition) {
  // Positions count from zero. An unclosed item is reported at its opening brace, so "{0:F2" gives
  // 0, while an unexpected character is reported where it stands, so "{0;}" gives 2. Integers
  // accept both D and F, floating values only F. Indexes, alignments and precisions also have
  // upper limits, which the rows with 9999999 and F100 exceed.
  const std::vector<ErrorCase> cases = {
      {"abc{", {1}, "invalid format \"abc{\": unclosed '{' at position 3"},
      {"{0", {1}, "unclosed '{' at position 0"},
      {"{0:F2", {1}, "unclosed '{' at position 0"},
      {"a}b", {}, "unescaped '}' (write \"}}\" for a literal brace) at position 1"},
      {"{}", {1}, "expected an argument index after '{' at position 1"},
      {"{x}", {1}, "expected an argument index after '{' at position 1"},
      {"{ 0}", {1}, "expected an argument index after '{' at position 1"},
      {"{0,}", {1}, "expected an alignment after ',' at position 3"},
      {"{0;}", {1}, "unexpected ';' in a format item at position 2"},
      {"{0:a{b}", {1}, "'{' inside the format string of an item at position 4"},
      {"x{1}", {1}, "index 1 is beyond the 1 argument(s) given at position 1"},
      {"{0}", {}, "index 0 is beyond the 0 argument(s) given"},
      {"{9999999}", {1}, "number too large in a format item"},
      {"{0,9999999}", {1}, "number too large in a format item"},
      {"{0:F2x}", {1.5}, "format string \"F2x\" is not supported for the floating value 1.5 (use F or Fn)"},
      {"{0:D2}", {1.5}, "format string \"D2\" is not supported for the floating value 1.5"},
      {"{0:N2}", {7}, "format string \"N2\" is not supported for the integer 7 (use D, Dn, F or Fn)"},
      {"{0:F100}", {7}, "format string \"F100\" is not supported"},
  };
  for (const ErrorCase& c : cases) {
    try {
      CompositeFormat(c.format, c.args);
      // Reached only when nothing was thrown; the loop then goes on to the next row.
      ADD_FAILURE() << "no error for " << c.format;
    } catch (const FormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos)
          << "format: " << c.format << "\nmessage: " << error.what();
    }
  }
}

// Index 1 with a single argument is out of range, and code that catches std::invalid_argument also
// catches the resulting error.
TEST(CompositeFormatTest, FormatErrorIsAnInvalidArgument) { EXPECT_THROW(Format("{1}", 0), std::invalid_argument); }

}  // namespace
}  // namespace tilehaven
