// Base64: the RFC 4648 vectors both ways, and the strict reader's refusals.
#include "platform/util/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tilehaven {
namespace {

// Checks encoding and decoding against known pairs, then round trips over every byte value, and
// finally that the decoder returns nullopt for anything but the exact text the encoder would
// produce.
TEST(Base64Test, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), std::optional<std::string>(bytes)) << text;
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Lengths 250, 251 and 252 leave remainders 1, 2 and 0 when divided by three, so each form of
  // padding occurs.
  for (std::size_t length = 250; length <= 256; ++length) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes.substr(0, length))), bytes.substr(0, length));
  }
}

TEST(Base64Test, OnlyTheCanonicalFormIsRead) {
  for (const char* text :
       {"Zg", "Zg=", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm 9", "Zm=v", "=Zg=", "Z===", "====", "Zm9v====", "Zm-_", "Zg==Zg=="}) {
    EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
  }
  // The explicit length keeps the NUL as a fourth character; a plain C string would end after
  // "Zm9".
  EXPECT_EQ(Base64Decode(std::string_view("Zm9\0", 4)), std::nullopt);
}

}  // namespace
}  // namespace tilehaven
