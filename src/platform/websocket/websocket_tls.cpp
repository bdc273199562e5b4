// TLS contexts and peer verification for wss sockets.
#include "platform/websocket/websocket_tls.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace tilehaven::websocket_detail {

namespace ssl = boost::asio::ssl;

// Builds the client TLS context, ties a connection's verification to the host in its address, and
// words a failed handshake. The context holds what its connections share; the expected peer is set
// on the single SSL object and has to be there before the handshake, which leaves the verification
// result that the failure text reads.
Result<std::shared_ptr<ssl::context>> MakeTlsContext(const std::string& caFile) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code error;
  context->set_default_verify_paths(error);
  if (error) return Result<std::shared_ptr<ssl::context>>::Failure("cannot use the system's certificate store: " + error.message());
  if (!caFile.empty()) {
    context->load_verify_file(caFile, error);
    if (error) {
      return Result<std::shared_ptr<ssl::context>>::Failure("cannot read the CA file " + caFile + ": " + error.message());
    }
  }
  context->set_verify_mode(ssl::verify_peer);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  return context;
}

void PrepareTlsPeer(SSL* ssl, const WebSocketUrl& url) {
  if (url.hostIsAddress) {
    // An IP address is never sent as SNI; the certificate must list it as an IP address.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str());
    return;
  }
  // SNI lets the server choose its certificate; SSL_set1_host makes verification compare that
  // certificate with the name. Without the latter, a valid certificate for another host would
  // pass.
  SSL_set_tlsext_host_name(ssl, url.host.c_str());
  SSL_set1_host(ssl, url.host.c_str());
}

std::string DescribeTlsFailure(SSL* ssl, const WebSocketUrl& url, const boost::system::error_code& error) {
  long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK) {
    return "the TLS certificate of " + url.HostHeader() + " is not trusted: " + X509_verify_cert_error_string(verdict);
  }
  return "the TLS handshake with " + url.HostHeader() + " failed: " + error.message();
}

}  // namespace tilehaven::websocket_detail
