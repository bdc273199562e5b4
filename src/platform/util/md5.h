// MD5 digests (RFC 1321) as 32 lowercase hexadecimal digits, whole or incremental.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tilehaven {

// Incremental digest: feed bytes with Update, take the text with Finish (once).
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(Md5&&) noexcept;
  Md5& operator=(Md5&&) noexcept;

  void Update(std::string_view bytes);
  // The digest text; the object cannot be updated afterwards.
  std::string Finish();

  static std::string Of(std::string_view bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The textual form of a 16-byte digest: each byte as two lowercase hexadecimal digits.
std::string HexDigest(const unsigned char* digest, std::size_t length);

}  // namespace tilehaven
