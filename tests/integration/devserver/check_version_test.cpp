// The account server's version check answer and the request log that shows what clients sent.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "served_files.h"
#include "support/curl_client.h"
#include "support/dev_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Starts the development server with a version check answer in a file and a request log, then
// sends it requests with a curl client. The answers are compared with the file's content byte for
// byte, and the log is read back as one JSON object a line after the requests are done. The last
// test starts a server without the answer file and expects a refusal that names the option to use.
const std::string request_body = R"({"u_id":0,"channel":0,"os":"0","version":"1.0.0","game_id":2})";
// The non-ASCII text and the final newline are there on purpose: parsing and printing the JSON
// again could change them.
const std::string answer = "{\"code\":0,\"update\":0,\"tag\":7,\"resource\":\"http://127.0.0.1:1/res\",\"msg\":\"更新\"}\n";

// A line that is not complete JSON throws and fails the test. A log that cannot be opened gives an
// empty list, which the size checks catch.
std::vector<nlohmann::json> ReadLog(const std::filesystem::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class CheckVersionTest : public ::testing::Test {
 protected:
  // The files are written before the server starts, because it refuses to start when the
  // --check-version file does not exist.
  CheckVersionTest() {
    WriteFile(folder_ / "root/hello.txt", "hello\n");
    WriteFile(folder_ / "answer.json", answer);
    server_.emplace(folder_ / "root", std::vector<std::string>{"--check-version", (folder_ / "answer.json").string(), "--request-log",
                                                               (folder_ / "requests.jsonl").string()});
  }

  // Declared first and so destroyed last: the folder outlives the server that reads and writes in
  // it.
  TemporaryFolder folder_;
  // Optional, because the server can only be built in the constructor's body, once its files are
  // there.
  std::optional<DevServer> server_;
  CurlClient client_;
};

TEST_F(CheckVersionTest, PostAnswersTheFileAsJson) {
  HttpResponse response = client_.Post(server_->Url("/v1/auth/check_version"), request_body);
  ASSERT_EQ(response.curl_code, 0) << response.curl_error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("content-type"), "application/json");
  EXPECT_EQ(response.body, answer);
}

TEST_F(CheckVersionTest, TheAnswerIsReadAgainForEveryRequest) {
  EXPECT_EQ(client_.Post(server_->Url("/v1/auth/check_version"), request_body).body, answer);
  // The running server is not told of the change; a copy kept since startup would still give the
  // old answer.
  WriteFile(folder_ / "answer.json", R"({"code":1})");
  EXPECT_EQ(client_.Post(server_->Url("/v1/auth/check_version"), request_body).body, R"({"code":1})");
}

TEST_F(CheckVersionTest, AnyBaseAddressEndingInAuthCheckVersionIsAnswered) {
  EXPECT_EQ(client_.Post(server_->Url("/auth/check_version"), request_body).body, answer);
  EXPECT_EQ(client_.Post(server_->Url("/account/v2/auth/check_version"), request_body).body, answer);
  EXPECT_EQ(client_.Get(server_->Url("/v1/auth/check_version")).status, 404);  // only POST
}

TEST_F(CheckVersionTest, TheRequestLogHoldsEveryRequestInOrder) {
  client_.Post(server_->Url("/v1/auth/check_version"), request_body);
  client_.Get(server_->Url("/hello.txt"), {"Range: bytes=2-"});
  client_.Get(server_->Url("/with%20space.txt?x=1"));

  std::vector<nlohmann::json> log = ReadLog(folder_ / "requests.jsonl");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["path"], "/v1/auth/check_version");
  EXPECT_EQ(log[0]["body"], request_body);
  EXPECT_EQ(log[1]["method"], "GET");
  // Header names are looked up in lower case, although the client sent "Range".
  EXPECT_EQ(log[1]["headers"]["range"], "bytes=2-");
  EXPECT_EQ(log[1]["body"], "");
  EXPECT_EQ(log[2]["target"], "/with%20space.txt?x=1");
  // The target keeps the request as it was sent, while the path has %20 decoded and the query cut
  // off.
  EXPECT_EQ(log[2]["path"], "/with space.txt");
}

TEST_F(CheckVersionTest, BodiesThatAreNotUtf8StillMakeOneLogLine) {
  // The length counts 2 invalid bytes, 10 of JSON and the newline, 13 in all. That newline must be
  // escaped in the log, or one request would fill two lines.
  client_.Post(server_->Url("/v1/auth/check_version"), std::string("\xff\xfe{\"u_id\":1}\n", 13));
  std::vector<nlohmann::json> log = ReadLog(folder_ / "requests.jsonl");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0]["body"].get<std::string>().find("{\"u_id\":1}\n"), std::string::npos);
}

TEST(CheckVersionWithoutAnswerTest, IsNotFound) {
  TemporaryFolder root;
  DevServer server(root.path());
  CurlClient client;
  HttpResponse response = client.Post(server.Url("/v1/auth/check_version"), request_body);
  EXPECT_EQ(response.status, 404);
  EXPECT_NE(response.body.find("--check-version"), std::string::npos);
}

}  // namespace
}  // namespace tilehaven::test
