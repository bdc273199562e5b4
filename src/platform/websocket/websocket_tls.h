// TLS for wss: the client context with the trusted certificates, and the peer checks. Internal.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <string>

#include "platform/util/result.h"
#include "platform/websocket/websocket_url.h"

namespace tilehaven::websocket_detail {

// TLS 1.2 or later, peers verified against the system's store and, when given, the CA file.
// Fails naming the file when it cannot be read.
Result<std::shared_ptr<boost::asio::ssl::context>> MakeTlsContext(const std::string& caFile);

// SNI for host names, and the name or IP address the peer's certificate must be valid for.
void PrepareTlsPeer(SSL* ssl, const WebSocketUrl& url);

// Why a TLS handshake failed: the verification result when the certificate was refused.
std::string DescribeTlsFailure(SSL* ssl, const WebSocketUrl& url, const boost::system::error_code& error);

}  // namespace tilehaven::websocket_detail
