// Key and certificate generation with OpenSSL for the dev server's TLS listener.
#include "tls_identity.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// Makes a short-lived CA and a server certificate signed by it, and returns a TLS context that
// presents the server certificate. Only the CA certificate is written to disk; the private keys
// stay in memory, and the CA's key is freed on return. Issuer and extensions are set before
// signing because the signature covers them. The OpenSSL objects that live across several steps
// sit in unique_ptrs, so an exception from Check releases them.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* object) const { Free(object); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void Check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("cannot make the TLS certificate: ") + step + " failed");
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The extension code takes key identifiers from these two certificates: "hash" from the
  // subject's key, "keyid" from the issuer's own identifier extension.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr, "an extension");
  // The certificate stores a copy, so the extension is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

Certificate NewCertificate(EVP_PKEY* key, const std::string& common_name) {
  Certificate certificate(X509_new());
  Check(certificate != nullptr, "X509_new");
  // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  // Valid from an hour ago, which tolerates a client whose clock is a little behind, until 24
  // hours from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  // This points into the certificate, so the entry added below changes it directly and the name
  // must not be freed.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return certificate;
}

std::string SubjectAltNames(const std::vector<std::string>& hosts) {
  std::string names;
  for (const std::string& host : hosts) {
    unsigned char address[16];
    bool ip = inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
    names += (names.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + host;
  }
  return names;
}

void WritePem(X509* certificate, const std::filesystem::path& file) {
  Bio memory(BIO_new(BIO_s_mem()));
  Check(memory && PEM_write_bio_X509(memory.get(), certificate) == 1, "PEM encoding");
  char* data = nullptr;
  // data points into the memory BIO, which must stay alive until the bytes are written.
  long size = BIO_get_mem_data(memory.get(), &data);
  // Written aside and renamed, so that a reader never sees half a certificate.
  std::filesystem::path temporary = file;
  temporary += ".partial";
  {
    // The inner block closes the stream before the rename puts the file in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(data, size);
    if (!out) throw std::runtime_error("cannot write the CA certificate to " + temporary.string());
  }
  std::filesystem::rename(temporary, file);
}

}  // namespace

std::vector<std::string> DefaultTlsHosts() { return {"127.0.0.1", "::1", "localhost"}; }

boost::asio::ssl::context MakeTlsServerContext(const std::vector<std::string>& hosts, const std::filesystem::path& ca_file) {
  Key ca_key = NewKey();
  Certificate ca = NewCertificate(ca_key.get(), "tilehaven-devserver test CA");
  // Issuer and subject are the same name, which makes this the self-signed root.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "signing the CA");

  Key key = NewKey();
  Certificate leaf = NewCertificate(key.get(), hosts.empty() ? "tilehaven-devserver" : hosts.front());
  X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
  AddExtension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // Needs the CA's subject key identifier, which was added above.
  AddExtension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
  if (!hosts.empty()) AddExtension(leaf.get(), ca.get(), NID_subject_alt_name, SubjectAltNames(hosts));
  Check(X509_sign(leaf.get(), ca_key.get(), EVP_sha256()) > 0, "signing the server certificate");

  // Written before the context is returned, so the CA file is in place before the caller can
  // accept a connection with it.
  WritePem(ca.get(), ca_file);
  boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
  // The context keeps its own references to certificate and key, so the local owners can release
  // theirs on return.
  Check(SSL_CTX_use_certificate(context.native_handle(), leaf.get()) == 1, "SSL_CTX_use_certificate");
  Check(SSL_CTX_use_PrivateKey(context.native_handle(), key.get()) == 1, "SSL_CTX_use_PrivateKey");
  return context;
}

}  // namespace tilehaven::devserver
