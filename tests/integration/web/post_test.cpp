// What a POST puts on the wire, seen in the dev server's request log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "net/HttpManager.h"
#include "platform/web/upload_handler.h"
#include "support/dev_server.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Sends POST requests to a dev server and checks the method, headers and body that arrived. SetUp
// starts the server with a fixed JSON answer and a log file. A test sends, waits with Finish and
// then parses the log through Logged, so it judges the bytes received and not just the state of
// the request object.
class PostTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    WriteFile(folder / "answer.json", R"({"code":0,"tag":3})");
    server_.emplace(root(), std::vector<std::string>{"--check-version", (folder / "answer.json").string(), "--request-log",
                                                     (folder / "requests.jsonl").string()});
  }

  // The requests the server logged, in arrival order.
  std::vector<nlohmann::json> Logged() const {
    std::vector<nlohmann::json> requests;
    std::istringstream lines(ReadFile(folder / "requests.jsonl"));
    for (std::string line; std::getline(lines, line);) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }

  // Optional because the server needs the root and log paths, which are ready once the base SetUp
  // has run.
  std::optional<DevServer> server_;
};

TEST_F(PostTest, HttpManagerPostSendsTheRawBodyWithoutAContentType) {
  const std::string body = R"({"u_id":0,"channel":0,"os":"0","version":"1.0.0","game_id":2})";
  // Post builds the request but does not start it. Nothing goes out until Send.
  auto request = HttpManager::Post(server_->Url("/v1/auth/check_version"), body);
  request->Send();
  ASSERT_TRUE(Finish(request));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), R"({"code":0,"tag":3})");
  EXPECT_EQ(request->uploadedBytes(), body.size());

  std::vector<nlohmann::json> logged = Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["method"], "POST");
  EXPECT_EQ(logged[0]["body"], body);
  // Refers into logged, which must stay alive while headers is in use. Being const, it cannot add
  // a missing key, so operator[] needs a key that exists.
  const nlohmann::json& headers = logged[0]["headers"];
  EXPECT_FALSE(headers.contains("content-type")) << headers.dump();
  // An Expect header would ask the server for an interim answer before the body is sent, which can
  // cost an extra round trip.
  EXPECT_FALSE(headers.contains("expect")) << headers.dump();
  EXPECT_EQ(headers["content-length"], std::to_string(body.size()));
}

TEST_F(PostTest, EmptyParamSendsAnEmptyBody) {
  auto request = HttpManager::Post(server_->Url("/v1/auth/check_version"), "");
  request->Send();
  ASSERT_TRUE(Finish(request));
  std::vector<nlohmann::json> logged = Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["method"], "POST");
  EXPECT_EQ(logged[0]["body"], "");
  // An empty body still has to announce its length as 0, so that the server knows no body follows.
  EXPECT_EQ(logged[0]["headers"]["content-length"], "0");
}

TEST_F(PostTest, HeadersAndContentTypeGoOutAsSet) {
  auto request = WebRequest::Create(server_->Url("/v1/auth/check_version"), "POST");
  auto body = std::make_shared<UploadHandlerRaw>(std::string_view("{}"));
  body->SetContentType("application/json");
  request->SetUploadHandler(body);
  request->SetRequestHeader("X-Trace", "first");
  // Differs from the line before in case alone, so the two names must count as one header and the
  // later value must win.
  request->SetRequestHeader("x-trace", "second");
  // An empty value is still a header to send. It must not be taken as a request to leave the
  // header out.
  request->SetRequestHeader("X-Empty", "");
  request->Send();
  ASSERT_TRUE(Finish(request));
  // Copies the headers, because the list returned by Logged is a temporary that is gone after this
  // statement.
  const nlohmann::json headers = Logged().at(0)["headers"];
  EXPECT_EQ(headers["content-type"], "application/json");
  EXPECT_EQ(headers["x-trace"], "second") << "setting a header again replaces it";
  EXPECT_EQ(headers["x-empty"], "");
  // Create installs no download handler by itself, so text() is not the way to read this answer.
  EXPECT_EQ(request->downloadHandler(), nullptr);
  EXPECT_EQ(request->result(), WebRequestResult::Success) << "an answer with no handler is simply dropped";
}

}  // namespace
}  // namespace tilehaven::test
