// Ed25519 through OpenSSL's EVP interface ("pure" Ed25519: no separate digest, hence null digests).
#include "platform/util/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <stdexcept>

#include "platform/services/file_system.h"
#include "platform/util/base64.h"

namespace tilehaven {
namespace {

using KeyPointer = std::shared_ptr<EVP_PKEY>;

KeyPointer Own(EVP_PKEY* key) { return KeyPointer(key, EVP_PKEY_free); }

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The reason of OpenSSL's latest error. The queue is emptied, so that no stale error reaches the
// next user of OpenSSL in this thread (curl, the TLS streams), who would take it for its own.
std::string TakeOpenSslError() {
  unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "no reason given";
}

[[noreturn]] void Fail(const std::string& step) { throw std::runtime_error(step + ": " + TakeOpenSslError()); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string_view TrimmedWhiteSpace(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\r\n";
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

Bio ReadingBio(std::string_view text) {
  if (text.size() > INT_MAX) return nullptr;
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string WrittenText(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// Never let OpenSSL prompt on the terminal for a pass phrase: note that one was asked for and refuse.
int RefusePassPhrase(char*, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return -1;
}

Result<KeyPointer> RequireEd25519(KeyPointer key, std::string_view origin) {
  if (EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519) return key;
  const char* type = EVP_PKEY_get0_type_name(key.get());
  return Result<KeyPointer>::Failure(Quoted(origin) + " holds a key of type " + (type != nullptr ? type : "unknown") +
                                     ", not an Ed25519 key");
}

Result<KeyPointer> ReadPem(std::string_view pem, std::string_view origin, bool isPrivate) {
  const char* wanted = isPrivate ? "private" : "public";
  auto failure = [&](const std::string& text) { return Result<KeyPointer>::Failure(text); };
  if (TrimmedWhiteSpace(pem).empty()) return failure(std::string(wanted) + " key file " + Quoted(origin) + " is empty");
  bool holdsPrivate = pem.find("PRIVATE KEY-----") != std::string_view::npos;
  bool holdsPublic = pem.find("-----BEGIN PUBLIC KEY-----") != std::string_view::npos;
  if (isPrivate && holdsPublic && !holdsPrivate) {
    return failure(Quoted(origin) + " holds a public key; signing needs the private key");
  }
  if (!isPrivate && holdsPrivate && !holdsPublic) {
    return failure(Quoted(origin) + " holds a private key, where a public key belongs");
  }
  Bio bio = ReadingBio(pem);
  if (!bio) return failure(Quoted(origin) + " is too large for a key file");
  bool passPhraseAsked = false;
  EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, RefusePassPhrase, &passPhraseAsked)
                            : PEM_read_bio_PUBKEY(bio.get(), nullptr, RefusePassPhrase, &passPhraseAsked);
  if (key == nullptr) {
    std::string reason = TakeOpenSslError();
    if (passPhraseAsked) {
      return failure("private key " + Quoted(origin) + " is protected by a pass phrase; only unencrypted PKCS#8 keys are read");
    }
    if (pem.find("-----BEGIN ") == std::string_view::npos) {
      std::string header = isPrivate ? "-----BEGIN PRIVATE KEY-----" : "-----BEGIN PUBLIC KEY-----";
      return failure(Quoted(origin) + " is not a PEM " + wanted + " key (expected \"" + header + "\")");
    }
    return failure("cannot read the " + std::string(wanted) + " key in " + Quoted(origin) + " (damaged, or not PKCS#8): " + reason);
  }
  return RequireEd25519(Own(key), origin);
}

Result<std::string> ReadKeyFile(const std::filesystem::path& path) {
  Result<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return Result<std::string>::Failure("cannot read key file: " + bytes.error());
  return bytes;
}

std::string Abbreviated(std::string_view text) {
  constexpr std::size_t kShown = 64;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

EVP_PKEY* Checked(const KeyPointer& key) {
  if (!key) throw std::logic_error("use of a moved-from key object");
  return key.get();
}

}  // namespace

// ---- public keys ----

Result<PublicKey> PublicKey::FromRaw(std::string_view bytes) {
  if (bytes.size() != kEd25519PublicKeyBytes) {
    return Result<PublicKey>::Failure("an Ed25519 public key has 32 bytes, found " + std::to_string(bytes.size()));
  }
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(bytes), bytes.size());
  if (key == nullptr) return Result<PublicKey>::Failure("OpenSSL refused the Ed25519 public key: " + TakeOpenSslError());
  return PublicKey(Own(key));
}

Result<PublicKey> PublicKey::FromCompact(std::string_view text) {
  const std::string prefix = "public key " + Quoted(Abbreviated(text)) + " is not in the compact form (";
  if (text.size() != 44) {
    return Result<PublicKey>::Failure(prefix + "44 base64 characters), found " + std::to_string(text.size()) + " characters");
  }
  std::optional<std::string> bytes = Base64Decode(text);
  if (!bytes || bytes->size() != kEd25519PublicKeyBytes) {
    return Result<PublicKey>::Failure(prefix + "canonical base64 of the 32 key bytes)");
  }
  return FromRaw(*bytes);
}

Result<PublicKey> PublicKey::FromPem(std::string_view pem, std::string_view origin) {
  Result<KeyPointer> key = ReadPem(pem, origin, false);
  if (!key) return Result<PublicKey>::Failure(key.error());
  return PublicKey(std::move(key).value());
}

Result<PublicKey> PublicKey::ReadPemFile(const std::filesystem::path& path) {
  Result<std::string> pem = ReadKeyFile(path);
  if (!pem) return Result<PublicKey>::Failure(pem.error());
  return FromPem(pem.value(), path.string());
}

std::string PublicKey::raw() const {
  unsigned char bytes[kEd25519PublicKeyBytes];
  std::size_t length = sizeof bytes;
  if (EVP_PKEY_get_raw_public_key(Checked(key_), bytes, &length) != 1) Fail("cannot take the raw public key");
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string PublicKey::compact() const { return Base64Encode(raw()); }

std::string PublicKey::pem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), Checked(key_)) != 1) Fail("cannot write the public key as PEM");
  return WrittenText(bio.get());
}

bool PublicKey::Verify(std::string_view bytes, std::string_view signature) const {
  EVP_PKEY* key = Checked(key_);
  if (signature.size() != kEd25519SignatureBytes) return false;
  DigestContext context(EVP_MD_CTX_new());
  bool valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
               EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(bytes), bytes.size()) == 1;
  ERR_clear_error();  // whatever a refusal left on the queue is not news for the next user
  return valid;
}

// ---- signing keys ----

SigningKey SigningKey::Generate() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1) {
    Fail("cannot generate an Ed25519 key");
  }
  return SigningKey(Own(key));
}

Result<SigningKey> SigningKey::FromPem(std::string_view pem, std::string_view origin) {
  Result<KeyPointer> key = ReadPem(pem, origin, true);
  if (!key) return Result<SigningKey>::Failure(key.error());
  return SigningKey(std::move(key).value());
}

Result<SigningKey> SigningKey::ReadPemFile(const std::filesystem::path& path) {
  Result<std::string> pem = ReadKeyFile(path);
  if (!pem) return Result<SigningKey>::Failure(pem.error());
  return FromPem(pem.value(), path.string());
}

std::string SigningKey::pem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), Checked(key_), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    Fail("cannot write the private key as PEM");
  }
  return WrittenText(bio.get());
}

PublicKey SigningKey::publicKey() const {
  unsigned char bytes[kEd25519PublicKeyBytes];
  std::size_t length = sizeof bytes;
  if (EVP_PKEY_get_raw_public_key(Checked(key_), bytes, &length) != 1) Fail("cannot take the public half of the key");
  return PublicKey::FromRaw(std::string_view(reinterpret_cast<const char*>(bytes), length)).value();
}

std::string SigningKey::Sign(std::string_view bytes) const {
  EVP_PKEY* key = Checked(key_);
  unsigned char signature[kEd25519SignatureBytes];
  std::size_t length = sizeof signature;
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), signature, &length, Bytes(bytes), bytes.size()) != 1) {
    Fail("cannot sign with the Ed25519 key");
  }
  return std::string(reinterpret_cast<const char*>(signature), length);
}

// ---- signature files ----

std::string SignatureFileText(std::string_view signature) {
  if (signature.size() != kEd25519SignatureBytes) {
    throw std::invalid_argument("an Ed25519 signature has 64 bytes, given " + std::to_string(signature.size()));
  }
  return Base64Encode(signature) + "\n";
}

Result<std::string> ParseSignatureFileText(std::string_view text) {
  std::string_view base64 = TrimmedWhiteSpace(text);
  if (base64.empty()) return Result<std::string>::Failure("the signature is empty");
  if (base64.size() != 88) {
    return Result<std::string>::Failure("the signature should be 88 base64 characters (64 bytes), found " + std::to_string(base64.size()) +
                                        " characters");
  }
  std::optional<std::string> bytes = Base64Decode(base64);
  if (!bytes) return Result<std::string>::Failure("the signature is not canonical base64 text");
  return std::move(*bytes);
}

}  // namespace tilehaven
