// Ed25519 keys and signatures: a known answer, round trips, refusals, key file errors.
#include "platform/util/signature.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>
#include <vector>

#include "platform/services/file_system.h"
#include "platform/util/base64.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;
using test::FixturesDir;
using test::TemporaryFolder;

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// PKCS#8 around a raw 32-byte Ed25519 seed (RFC 8410), as any other tool would write it.
std::string Pkcs8Pem(const std::string& seed) {
  std::string der = FromHex("302e020100300506032b657004220420") + seed;
  return "-----BEGIN PRIVATE KEY-----\n" + Base64Encode(der) + "\n-----END PRIVATE KEY-----\n";
}

fs::path Fixture(const char* name) { return FixturesDir() / "signature" / name; }

// RFC 8032, section 7.1, test 3: a two-byte message.
constexpr std::string_view kSeed = "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7";
constexpr std::string_view kPublic = "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
constexpr std::string_view kMessage = "af82";
constexpr std::string_view kSignature =
    "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a";

TEST(SignatureTest, SignsAndVerifiesTheRfc8032Vector) {
  Result<SigningKey> key = SigningKey::FromPem(Pkcs8Pem(FromHex(kSeed)), "test vector");
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key.value().publicKey().raw(), FromHex(kPublic));
  EXPECT_EQ(key.value().Sign(FromHex(kMessage)), FromHex(kSignature));

  Result<PublicKey> publicKey = PublicKey::FromRaw(FromHex(kPublic));
  ASSERT_TRUE(publicKey.ok()) << publicKey.error();
  EXPECT_TRUE(publicKey.value().Verify(FromHex(kMessage), FromHex(kSignature)));
}

TEST(SignatureTest, KeysRoundTripThroughTheirForms) {
  SigningKey key = SigningKey::Generate();
  PublicKey publicKey = key.publicKey();
  const std::string description = "{\n  \"projectName\": \"Hall\"\n}\n";
  std::string signature = key.Sign(description);
  ASSERT_EQ(signature.size(), kEd25519SignatureBytes);
  EXPECT_EQ(key.Sign(description), signature);  // deterministic
  EXPECT_TRUE(publicKey.Verify(description, signature));
  EXPECT_TRUE(key.publicKey().Verify("", key.Sign("")));

  EXPECT_TRUE(key.pem().starts_with("-----BEGIN PRIVATE KEY-----\n"));
  Result<SigningKey> reread = SigningKey::FromPem(key.pem(), "memory");
  ASSERT_TRUE(reread.ok()) << reread.error();
  EXPECT_EQ(reread.value().Sign(description), signature);

  EXPECT_TRUE(publicKey.pem().starts_with("-----BEGIN PUBLIC KEY-----\n"));
  Result<PublicKey> fromPem = PublicKey::FromPem(publicKey.pem(), "memory");
  ASSERT_TRUE(fromPem.ok()) << fromPem.error();
  EXPECT_EQ(fromPem.value(), publicKey);

  ASSERT_EQ(publicKey.compact().size(), 44u);
  EXPECT_EQ(Base64Decode(publicKey.compact()), publicKey.raw());
  Result<PublicKey> fromCompact = PublicKey::FromCompact(publicKey.compact());
  ASSERT_TRUE(fromCompact.ok()) << fromCompact.error();
  EXPECT_TRUE(fromCompact.value().Verify(description, signature));

  EXPECT_NE(SigningKey::Generate().publicKey(), publicKey);
}

TEST(SignatureTest, RefusesEveryAlteredDescriptionOrSignature) {
  SigningKey key = SigningKey::Generate();
  const std::string description(20 * 1024, 'x');
  const std::string signature = key.Sign(description);

  std::string oneByteChanged = description;
  oneByteChanged[10000] = 'y';
  std::string flippedBit = signature;
  flippedBit[5] = static_cast<char>(flippedBit[5] ^ 0x01);
  struct Case {
    const char* label;
    std::string bytes;
    std::string signature;
  };
  const std::vector<Case> cases = {
      {"one byte of the description changed", oneByteChanged, signature},
      {"a byte appended to the description", description + "\n", signature},
      {"a byte dropped from the description", description.substr(1), signature},
      {"signed by another key", description, SigningKey::Generate().Sign(description)},
      {"a bit of the signature flipped", description, flippedBit},
      {"truncated signature", description, signature.substr(0, 63)},
      {"signature with a byte more", description, signature + '\0'},
      {"empty signature", description, ""},
      {"all zero signature", description, std::string(64, '\0')},
      {"the signature's base64 text instead of its bytes", description, SignatureFileText(signature)},
  };
  for (const Case& row : cases) {
    EXPECT_FALSE(key.publicKey().Verify(row.bytes, row.signature)) << row.label;
    // A refusal must not leave an error on OpenSSL's queue for the next user (curl, TLS).
    EXPECT_EQ(ERR_peek_error(), 0u) << row.label;
  }
  EXPECT_TRUE(key.publicKey().Verify(description, signature));
}

TEST(SignatureTest, SignatureFileTextIsOneBase64Line) {
  std::string signature = SigningKey::Generate().Sign("bytes");
  std::string text = SignatureFileText(signature);
  ASSERT_EQ(text.size(), 89u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(ParseSignatureFileText(text).value(), signature);
  EXPECT_EQ(ParseSignatureFileText(" \t" + text.substr(0, 88) + "\r\n\r\n").value(), signature);
  EXPECT_THROW((void)SignatureFileText("short"), std::invalid_argument);

  std::string wrongCharacter = text.substr(0, 88);
  wrongCharacter[40] = '*';
  std::string lineBreakInside = text.substr(0, 44) + "\n" + text.substr(44, 44);
  const std::pair<std::string, const char*> refusals[] = {
      {"", "the signature is empty"},
      {" \r\n", "the signature is empty"},
      {text.substr(0, 87), "should be 88 base64 characters (64 bytes), found 87 characters"},
      {std::string(64, '\x01'), "found 64 characters"},  // raw bytes where text belongs
      {wrongCharacter, "is not canonical base64 text"},
      {lineBreakInside, "found 89 characters"},
  };
  for (const auto& [content, expected] : refusals) {
    Result<std::string> parsed = ParseSignatureFileText(content);
    ASSERT_FALSE(parsed.ok()) << expected;
    EXPECT_NE(parsed.error().find(expected), std::string::npos) << parsed.error();
  }
}

TEST(SignatureTest, CompactPublicKeyErrors) {
  std::string good = SigningKey::Generate().publicKey().compact();
  std::string nonCanonical = good;
  nonCanonical[42] = 'B';  // the last character's two low bits are beyond the key and must be zero
  const std::pair<std::string, const char*> refusals[] = {
      {"", "found 0 characters"},
      {good + "\n", "found 45 characters"},
      {good.substr(0, 43), "found 43 characters"},
      {std::string(44, 'A'), "canonical base64 of the 32 key bytes"},
      {nonCanonical, "canonical base64"},
      {std::string(43, '!') + "=", "canonical base64"},
  };
  for (const auto& [text, expected] : refusals) {
    Result<PublicKey> key = PublicKey::FromCompact(text);
    ASSERT_FALSE(key.ok()) << text;
    EXPECT_NE(key.error().find("is not in the compact form"), std::string::npos) << key.error();
    EXPECT_NE(key.error().find(expected), std::string::npos) << key.error();
  }
  EXPECT_NE(PublicKey::FromRaw(std::string(31, 'a')).error().find("has 32 bytes, found 31"), std::string::npos);
}

TEST(SignatureTest, KeyFileErrorsSayWhatIsWrong) {
  TemporaryFolder folder;
  SigningKey key = SigningKey::Generate();
  files::WriteText(folder / "private.pem", key.pem());
  files::WriteText(folder / "public.pem", key.publicKey().pem());
  files::WriteText(folder / "empty.pem", "\n");
  files::WriteText(folder / "text.pem", "not a key\n");
  std::string damaged = key.pem();
  damaged[30] = damaged[30] == 'A' ? 'B' : 'A';
  files::WriteText(folder / "damaged.pem", damaged);

  struct Case {
    fs::path file;
    const char* expected;
  };
  const Case privateCases[] = {
      {folder / "missing.pem", "cannot read key file: cannot open file for reading"},
      {folder / "empty.pem", "private key file \""},
      {folder / "text.pem", "is not a PEM private key (expected \"-----BEGIN PRIVATE KEY-----\")"},
      {folder / "damaged.pem", "(damaged, or not PKCS#8)"},
      {folder / "public.pem", "holds a public key; signing needs the private key"},
      {Fixture("rsa_private.pem"), "holds a key of type RSA, not an Ed25519 key"},
      {Fixture("ed448_private.pem"), "holds a key of type ED448, not an Ed25519 key"},
      {Fixture("encrypted_private.pem"), "is protected by a pass phrase"},
  };
  for (const Case& row : privateCases) {
    Result<SigningKey> read = SigningKey::ReadPemFile(row.file);
    ASSERT_FALSE(read.ok()) << row.file;
    EXPECT_NE(read.error().find(row.expected), std::string::npos) << read.error();
    EXPECT_NE(read.error().find(row.file.string()), std::string::npos) << read.error();
    EXPECT_EQ(ERR_peek_error(), 0u) << row.file;
  }
  EXPECT_NE(SigningKey::ReadPemFile(folder / "empty.pem").error().find("is empty"), std::string::npos);

  const Case publicCases[] = {
      {folder / "private.pem", "holds a private key, where a public key belongs"},
      {folder / "text.pem", "is not a PEM public key (expected \"-----BEGIN PUBLIC KEY-----\")"},
      {Fixture("rsa_public.pem"), "holds a key of type RSA, not an Ed25519 key"},
  };
  for (const Case& row : publicCases) {
    Result<PublicKey> read = PublicKey::ReadPemFile(row.file);
    ASSERT_FALSE(read.ok()) << row.file;
    EXPECT_NE(read.error().find(row.expected), std::string::npos) << read.error();
    EXPECT_EQ(ERR_peek_error(), 0u) << row.file;
  }
  ASSERT_TRUE(SigningKey::ReadPemFile(folder / "private.pem").ok());
  EXPECT_EQ(PublicKey::ReadPemFile(folder / "public.pem").value(), key.publicKey());
}

}  // namespace
}  // namespace tilehaven
