// The pb logic below the Lua layer: wire reads, integer texts, C unescaping, descriptor loading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua_modules/pb/descriptor_loader.h"
#include "lua_modules/pb/integer_text.h"
#include "lua_modules/pb/wire.h"
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

using namespace tilehaven::pb;

// Exercises the pb functions directly, without creating a Lua state, mostly by looping over tables
// of inputs and expected results. The wire readers take a cursor by reference and an end pointer,
// so the tests check where the cursor stops as well as the returned bool. Integer texts and
// numbers both end up as the 64 bits of a uint64_t. The last test loads the descriptor set built
// by protoc, so protoc must be runnable or the build step throws.
TEST(PbWireTest, VarintReadsStopAtTheEndAndAtTenBytes) {
  struct Case {
    std::string bytes;
    bool ok;
    uint64_t value;
    size_t used;
  };
  // A byte gives its low 7 bits, lowest group first: 96 01 is 0x16 + (1 << 7) = 150. Nine FF bytes
  // fill 63 bits and the tenth byte supplies bit 63. The single zero byte needs the count
  // constructor, because a plain "\0" literal would convert to an empty string.
  const Case cases[] = {
      {std::string(1, '\0'), true, 0, 1},
      {"\x96\x01", true, 150, 2},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", true, UINT64_MAX, 10},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", false, 0, 0},  // eleven bytes
      {"\x80", false, 0, 0},                                          // truncated
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const char* p = c.bytes.data();
    uint64_t value = 0;
    EXPECT_EQ(ReadVarint(p, c.bytes.data() + c.bytes.size(), value), c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(static_cast<size_t>(p - c.bytes.data()), c.used);
    } else {
      EXPECT_EQ(p, c.bytes.data());  // nothing consumed on failure
    }
  }
}

TEST(PbWireTest, SkipValueHandlesNestedGroupsAndRejectsMismatches) {
  // group 1 { group 2 { varint 3 } } end, then a byte that must stay unread
  const std::string nested = "\x13\x18\x01\x14\x0C!";
  const char* p = nested.data();
  const char* group_end = nullptr;
  ASSERT_TRUE(SkipValue(p, nested.data() + nested.size(), kWireGroupStart, 1, &group_end));
  EXPECT_EQ(*p, '!');
  // The cursor has moved past the end tag 0C, but group_end points at that tag, so the group's
  // body is the 4 bytes before it.
  EXPECT_EQ(group_end, nested.data() + 4);
  const std::string wrong_end = "\x08\x01\x14";  // ends group 2 while skipping group 1
  p = wrong_end.data();
  EXPECT_FALSE(SkipValue(p, wrong_end.data() + wrong_end.size(), kWireGroupStart, 1));
  const std::string long_bytes = "\x05\x01\x02";
  p = long_bytes.data();
  EXPECT_FALSE(SkipValue(p, long_bytes.data() + long_bytes.size(), kWireBytes, 1));
  p = long_bytes.data();
  EXPECT_FALSE(SkipValue(p, long_bytes.data() + long_bytes.size(), 6, 1));
}

TEST(PbIntegerTextTest, ParsesAndFormatsTheHashForms) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  };
  // Signs cancel in pairs, so --5 is 5, and a negative value is kept in two's complement: -16
  // becomes 2^64 - 16.
  const Case cases[] = {
      {"123", true, 123},
      {"#18446744073709551615", true, UINT64_MAX},
      {"#-1", true, UINT64_MAX},
      {"--5", true, 5},
      {"#+-0x10", true, static_cast<uint64_t>(-16)},
      {"0XfF", true, 255},
      {"18446744073709551616", true, 0},  // wraps modulo 2^64
      {"", false, 0},
      {"#", false, 0},
      {"0x", false, 0},
      {"12a", false, 0},
      {"1.5", false, 0},
      {" 1", false, 0},
  };
  for (const Case& c : cases) {
    // Starting at 7 proves that the row expecting 0 gets its zero from the parser.
    uint64_t value = 7;
    EXPECT_EQ(ParseIntegerText(c.text, std::strlen(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  char out[24];
  EXPECT_EQ(std::string(out, FormatIntegerText(UINT64_MAX, true, false, out)), "#18446744073709551615");
  EXPECT_EQ(std::string(out, FormatIntegerText(UINT64_MAX, false, false, out)), "#-1");
  EXPECT_EQ(std::string(out, FormatIntegerText(uint64_t{1} << 63, false, true, out)), "#-0x8000000000000000");
  EXPECT_EQ(std::string(out, FormatIntegerText(255, true, true, out)), "#0xFF");
  uint64_t value = 0;
  // 2^63 is one above the largest int64_t, while -2^63 is exactly the smallest. Fractions are cut
  // toward zero, so -2.9 gives -2 and not -3.
  EXPECT_FALSE(NumberToInteger(9223372036854775808.0, value));
  EXPECT_TRUE(NumberToInteger(-9223372036854775808.0, value));
  EXPECT_FALSE(NumberToInteger(0.0 / 0.0, value));
  EXPECT_TRUE(NumberToInteger(-2.9, value));
  EXPECT_EQ(static_cast<int64_t>(value), -2);
}

TEST(PbDescriptorTest, UnescapesBytesDefaults) {
  EXPECT_EQ(UnescapeC(R"(\001\002z)"), std::string("\x01\x02z"));
  // Both \x41 and octal \101 are 65, the letter A. The explicit length 10 keeps the final zero
  // byte in the expected string.
  EXPECT_EQ(UnescapeC(R"(a\nb\\c\"\'\x41\101\0)"), std::string("a\nb\\c\"'AA\0", 10));
  EXPECT_EQ(UnescapeC(R"(trailing\)"), "trailing\\");
}

TEST(PbDescriptorTest, LoadsTheFixtureSetIntoTypesAndFields) {
  std::string set = ReadFile(FixtureDescriptorSet());
  Schema schema;
  size_t offset = 0;
  ASSERT_TRUE(LoadFileDescriptorSet(schema, set.data(), set.size(), offset));
  EXPECT_EQ(offset, set.size() + 1);
  const Type* hand = schema.Find("fixture2.Hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_FALSE(hand->proto3);
  EXPECT_EQ(hand->FindField("packed")->packed, true);
  EXPECT_EQ(hand->FindField("unpacked")->packed, false);
  EXPECT_EQ(hand->FindField(int64_t{100})->name, "note");
  EXPECT_TRUE(hand->FindField("note")->extension);
  const Field* scores = hand->FindField("scores");
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(schema.at(scores->type_index).kind, TypeKind::kMap);
  EXPECT_EQ(hand->oneofs.at(hand->FindField("discard_rank")->oneof_index), "discard");
  const Type* player = schema.Find(".fixture3.Player");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->proto3);
  EXPECT_TRUE(player->FindField("hand")->packed);
  EXPECT_FALSE(player->FindField("ratios")->packed);
  EXPECT_TRUE(player->FindField("rank")->proto3_optional);
  // protoc wraps a proto3 optional field in a synthetic oneof. The loader must report -1 here, or
  // rank would look like a member of a real oneof.
  EXPECT_EQ(player->FindField("rank")->oneof_index, -1);
  const Field* raw = schema.Find("fixture2.Defaults")->FindField("raw");
  EXPECT_EQ(raw->default_value.text, std::string("\x01\x02z"));
  EXPECT_EQ(schema.Find("fixture2.Defaults")->FindField("u64")->default_value.integer, UINT64_MAX);
  EXPECT_EQ(schema.Find("fixture2.Suit")->FindValue(int64_t{-2})->name, "SUIT_BELOW");

  // A failed load leaves the schema untouched.
  Schema copy = schema;
  std::string truncated = set.substr(0, set.size() / 2);
  EXPECT_FALSE(LoadFileDescriptorSet(copy, truncated.data(), truncated.size(), offset));
  EXPECT_EQ(copy.size(), schema.size());
}

}  // namespace
}  // namespace tilehaven::test
