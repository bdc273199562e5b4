// A throw-away certificate authority and server certificate, made at start-up for wss.
//
// The CA's certificate goes to a file that clients are told to trust; the server certificate
// is valid for the given host names and IP addresses (subject alternative names) for one day.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace tilehaven::devserver {

// The default names: 127.0.0.1, ::1 and localhost.
std::vector<std::string> DefaultTlsHosts();

// Makes the CA and the certificate, writes the CA's certificate (PEM) to `ca_file` and
// returns a server context holding the certificate and its key. Throws std::runtime_error.
boost::asio::ssl::context MakeTlsServerContext(const std::vector<std::string>& hosts, const std::filesystem::path& ca_file);

}  // namespace tilehaven::devserver
