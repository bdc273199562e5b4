// Conversion of Beast requests to plain ones.
#include "beast_request.h"

#include <boost/beast/websocket/rfc6455.hpp>

namespace tilehaven::devserver {

// Copies a parsed Beast message into a Request that owns all its strings, so the result outlives
// the message; repeated header fields stay separate entries, and Beast itself judges the WebSocket
// upgrade.
Request ToRequest(const boost::beast::http::request<boost::beast::http::string_body>& message) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) request.fields.emplace_back(field.name_string(), field.value());
  request.websocket_upgrade = boost::beast::websocket::is_upgrade(message);
  request.body = message.body();
  return request;
}

}  // namespace tilehaven::devserver
