// A request as Boost.Beast parsed it, in the plain types the request handler works on.
#pragma once

#include <boost/beast/http.hpp>

#include "exchange.h"

namespace tilehaven::devserver {

Request ToRequest(const boost::beast::http::request<boost::beast::http::string_body>& message);

}  // namespace tilehaven::devserver
