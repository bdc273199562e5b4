// MD5 through OpenSSL's EVP interface.
#include "platform/util/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tilehaven {

struct Md5::Impl {
  EVP_MD_CTX* context = nullptr;
  bool finished = false;
  ~Impl() { EVP_MD_CTX_free(context); }
};

Md5::Md5() : impl_(std::make_unique<Impl>()) {
  impl_->context = EVP_MD_CTX_new();
  if (impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available from OpenSSL");
  }
}

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(std::string_view bytes) {
  if (impl_->finished) throw std::logic_error("Md5::Update after Finish");
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(impl_->context, bytes.data(), bytes.size()) != 1) throw std::runtime_error("MD5 update failed");
}

std::string Md5::Finish() {
  if (impl_->finished) throw std::logic_error("Md5::Finish called twice");
  impl_->finished = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->context, digest, &length) != 1) throw std::runtime_error("MD5 final step failed");
  return HexDigest(digest, length);
}

std::string Md5::Of(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes);
  return md5.Finish();
}

std::string HexDigest(const unsigned char* digest, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 0x0f]);
  }
  return text;
}

}  // namespace tilehaven
