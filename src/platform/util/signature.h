// Ed25519 keys and detached signatures over exact bytes, for signing resource projects.
//
// Forms: a private key is PEM PKCS#8 ("-----BEGIN PRIVATE KEY-----", unencrypted); a public key
// is PEM SubjectPublicKeyInfo ("-----BEGIN PUBLIC KEY-----") or, in settings, its compact form:
// base64 of the 32 raw key bytes (44 characters). A signature is 64 bytes; a signature file
// holds their base64 text on one line. docs/formats.md ("Signatures") describes them.
//
// Failures that come from input (unreadable or wrong key files, malformed texts) are Result
// values; a signature that does not match is a plain false.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/util/result.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY, kept out of this header

namespace tilehaven {

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

class PublicKey {
 public:
  // `text` must be exactly the compact form: 44 characters of canonical base64, nothing around.
  static Result<PublicKey> FromCompact(std::string_view text);
  static Result<PublicKey> FromRaw(std::string_view bytes);
  // `origin` names the source in messages (a file name, a setting).
  static Result<PublicKey> FromPem(std::string_view pem, std::string_view origin);
  static Result<PublicKey> ReadPemFile(const std::filesystem::path& path);

  std::string raw() const;      // the 32 key bytes
  std::string compact() const;  // base64 of raw()
  std::string pem() const;      // SubjectPublicKeyInfo, ending in a line feed

  // True only when `signature` is this key's 64-byte Ed25519 signature of exactly `bytes`.
  bool Verify(std::string_view bytes, std::string_view signature) const;

  bool operator==(const PublicKey& other) const { return raw() == other.raw(); }

 private:
  friend class SigningKey;
  explicit PublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;
};

class SigningKey {
 public:
  // A fresh key from OpenSSL's random generator; throws std::runtime_error if it has none.
  static SigningKey Generate();
  static Result<SigningKey> FromPem(std::string_view pem, std::string_view origin);
  static Result<SigningKey> ReadPemFile(const std::filesystem::path& path);

  // PKCS#8, unencrypted: whoever writes it out must protect the file.
  std::string pem() const;
  PublicKey publicKey() const;
  // The 64-byte signature. Ed25519 is deterministic: the same key and bytes give the same signature.
  std::string Sign(std::string_view bytes) const;

 private:
  explicit SigningKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;
};

// The content of a signature file: base64 of the 64 signature bytes and a line feed.
std::string SignatureFileText(std::string_view signature);
// The signature bytes from a signature file's content. White space around the base64 text is
// ignored (a server or an editor may add a line break); anything else must be canonical base64
// of exactly 64 bytes. The error says what is wrong ("is empty", "... found 87 characters").
Result<std::string> ParseSignatureFileText(std::string_view text);

}  // namespace tilehaven
