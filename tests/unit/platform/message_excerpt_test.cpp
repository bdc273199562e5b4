// Quoting foreign values in messages: escaped, and cut after 200 characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/util/message_excerpt.h"

namespace tilehaven {
namespace {

TEST(MessageExcerpt, EscapesControlCharactersAndCutsLongValuesOnCharacterBoundaries) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.0.2", "1.0.2"},
      {"", ""},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(200, 'a') + "... (201 bytes in all)"},
      // 300 three-byte characters: 200 of them are kept whole.
      {[] {
         std::string text;
         for (int i = 0; i < 300; ++i) text += "大";
         return text;
       }(),
       [] {
         std::string text;
         for (int i = 0; i < 200; ++i) text += "大";
         return text + "... (900 bytes in all)";
       }()},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(MessageExcerpt(value), expected);
}

}  // namespace
}  // namespace tilehaven
