// A blocking HTTP client for tests over libcurl's easy interface; one connection cache per client.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tilehaven::test {

struct HttpRequest {
  std::string method = "GET";  // GET, HEAD or POST
  std::string url;
  std::vector<std::string> headers;  // "Range: bytes=0-99"
  std::optional<std::string> body;   // sent as-is with POST
  long timeout_ms = 0;               // 0: no limit
  bool keep_body = true;             // false: only count the body bytes (large downloads)
};

struct HttpResponse {
  int curl_code = 0;       // CURLE_OK (0) when the transfer succeeded
  std::string curl_error;  // curl's message when it did not
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::uint64_t body_size = 0;  // bytes received, also when the body was not kept
  long new_connections = 0;     // connections curl opened for this request (0: reused)

  std::string Header(const std::string& lower_case_name) const;
};

class CurlClient {
 public:
  CurlClient();
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Runs one request; connections stay open between requests of the same client.
  HttpResponse Send(const HttpRequest& request);
  HttpResponse Get(const std::string& url, std::vector<std::string> headers = {});
  HttpResponse Head(const std::string& url);
  HttpResponse Post(const std::string& url, std::string body, std::vector<std::string> headers = {});

 private:
  void* easy_;  // CURL*, kept out of this header
};

}  // namespace tilehaven::test
