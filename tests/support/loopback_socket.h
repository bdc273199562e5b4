// Plain loopback sockets for tests: free ports, connection probes and raw HTTP exchanges.
#pragma once

#include <chrono>
#include <string>

namespace tilehaven::test {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, read, closed again).
// Whoever uses it must be ready for a clash with another process and retry.
int FreeLoopbackPort();

// True when something accepts connections on 127.0.0.1:port.
bool AcceptsConnections(int port);

// Sends `request` exactly as given (no normalisation, unlike curl) and returns all bytes the
// server sends until it closes the connection. Throws std::runtime_error on a socket failure or
// when the server keeps the connection open longer than `timeout`.
std::string RawHttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The status code on the first line of a raw response ("HTTP/1.1 404 Not Found" gives 404), 0 if none.
int RawStatus(const std::string& response);

}  // namespace tilehaven::test
