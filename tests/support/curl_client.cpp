// The test HTTP client.
#include "support/curl_client.h"

#include <curl/curl.h>

#include <cctype>
#include <stdexcept>

namespace tilehaven::test {
namespace {

// The context handed to both callbacks. It points at the response on Send's stack, so it is valid
// only while that call runs.
struct Transfer {
  HttpResponse* response;
  bool keep_body;
};

// Counts every byte even when the body is dropped. libcurl treats a return value other than the
// number of bytes offered as an error and aborts the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  transfer->response->body_size += size * count;
  if (transfer->keep_body) transfer->response->body.append(data, size * count);
  return size * count;
}

// The end is stripped first, so a value of nothing but spaces is already empty when the search for
// its start begins. Tabs are kept.
std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// libcurl calls this once per header line, status line included. "Content-Length: 5\r\n" is stored
// as "content-length" with "5". Splitting at the first colon keeps later ones in the value, as in
// a URL, and a repeated name keeps its last value.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* response = static_cast<Transfer*>(context)->response;
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) response->headers.clear();  // a new response (after 100 Continue)
  std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    response->headers[name] = Trim(line.substr(colon + 1));
  }
  return size * count;
}

// libcurl does not copy the header list, so it has to outlive the transfer. The destructor frees
// it on every way out of Send; a null list is fine.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

std::string HttpResponse::Header(const std::string& lower_case_name) const {
  auto found = headers.find(lower_case_name);
  return found == headers.end() ? std::string() : found->second;
}

CurlClient::CurlClient() : easy_(curl_easy_init()) {
  if (easy_ == nullptr) throw std::runtime_error("curl_easy_init failed");
}

CurlClient::~CurlClient() { curl_easy_cleanup(static_cast<CURL*>(easy_)); }

HttpResponse CurlClient::Send(const HttpRequest& request) {
  CURL* easy = static_cast<CURL*>(easy_);
  curl_easy_reset(easy);  // keeps the connection cache
  HttpResponse response;
  Transfer transfer{&response, request.keep_body};
  HeaderList headers;
  for (const std::string& header : request.headers) headers.list = curl_slist_append(headers.list, header.c_str());
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  // Keeps libcurl from using signals for its timeouts, which could disturb other threads of the
  // test process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // a proxy from the environment must not see loopback tests
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    std::string body = request.body.value_or("");
    // The size must be set before CURLOPT_COPYPOSTFIELDS, which otherwise takes the length with
    // strlen and would cut a body at its first zero byte. The copy is needed because `body` ends
    // with this block. A request without a body becomes a POST of length 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode code = curl_easy_perform(easy);
  response.curl_code = static_cast<int>(code);
  // The buffer holds the more detailed message but may stay empty, in which case the general text
  // for the code is used.
  if (code != CURLE_OK) response.curl_error = error[0] != '\0' ? error : curl_easy_strerror(code);
  // Read after a failure too: a transfer that broke off after the headers still reports its
  // status, and one that got no response reports 0.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &response.new_connections);
  return response;
}

HttpResponse CurlClient::Get(const std::string& url, std::vector<std::string> headers) {
  HttpRequest request;
  request.url = url;
  request.headers = std::move(headers);
  return Send(request);
}

HttpResponse CurlClient::Head(const std::string& url) {
  HttpRequest request;
  request.method = "HEAD";
  request.url = url;
  return Send(request);
}

HttpResponse CurlClient::Post(const std::string& url, std::string body, std::vector<std::string> headers) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = std::move(body);
  request.headers = std::move(headers);
  return Send(request);
}

}  // namespace tilehaven::test
