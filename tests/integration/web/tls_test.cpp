// TLS peers are verified: against the system's store by default, or against a configured bundle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/web/web_requests.h"
#include "support/child_process.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Fetches files over HTTPS from a small Python server whose certificate comes from the test
// fixtures, and checks when the client accepts it. SetUp starts the process and takes the address
// from its first output line, and Fetch runs one GET to its end. The tests vary which CA bundle is
// configured and which host name is used. A bundle has to be chosen before the request is sent.
std::filesystem::path Tls(const std::string& name) { return FixturesDir() / "web/tls" / name; }

class TlsTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    server_.emplace("/usr/bin/python3", std::vector<std::string>{Tls("https_server.py").string(), root().string(),
                                                                 Tls("server.pem").string(), Tls("server.key").string()});
    // Waits for the server to report its address, so no request is sent before it listens.
    std::optional<std::string> line = server_->ReadLine(std::chrono::seconds(30));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // failure here ends SetUp, and GoogleTest then skips the test body.
    ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0) << server_->ErrorOutput();
    url_ = line->substr(std::string_view("listening on ").size());
  }
  // The variable belongs to the whole process. Left set, it could make a later test accept the
  // certificate that should be refused.
  void TearDown() override {
    ::unsetenv("TILEHAVEN_CA_BUNDLE");
    WebTest::TearDown();
  }

  std::shared_ptr<WebRequest> Fetch(const std::string& url) {
    auto request = Sent(WebRequest::Get(url));
    // ASSERT_TRUE works only in functions returning void, so a failure is recorded here and the
    // request is returned anyway.
    EXPECT_TRUE(Finish(request));
    return request;
  }

  std::optional<ChildProcess> server_;
  std::string url_;  // https://127.0.0.1:PORT
};

TEST_F(TlsTest, AnUnknownAuthorityIsRefused) {
  auto request = Fetch(url_ + "/hello.txt");
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->error(), "SSL certificate verification failed");
  EXPECT_EQ(request->text(), "");
}

TEST_F(TlsTest, AConfiguredBundleIsTrusted) {
  WebRequests::SetCaBundle(Tls("ca.pem").string());
  auto request = Fetch(url_ + "/hello.txt");
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "hello, tilehaven\n");
  // The blocking HEAD must honour the configured bundle just as the GET does.
  HeadResponse head = WebRequests::Head(url_ + "/data/pattern.bin", std::chrono::seconds(10));
  EXPECT_EQ(head.contentLength, static_cast<std::int64_t>(kPatternSize));
}

TEST_F(TlsTest, TheEnvironmentCanNameTheBundle) {
  ::setenv("TILEHAVEN_CA_BUNDLE", Tls("ca.pem").c_str(), 1);
  EXPECT_EQ(Fetch(url_ + "/hello.txt")->error(), "");
}

TEST_F(TlsTest, TheHostNameMustMatchTheCertificate) {
  WebRequests::SetCaBundle(Tls("ca.pem").string());
  // Takes the last colon, as the first one belongs to "https:". The colon stays in port, so it can
  // be placed straight after another host name.
  std::string port = url_.substr(url_.rfind(':'));
  // The certificate names 127.0.0.1 only.
  EXPECT_EQ(Fetch("https://localhost" + port + "/hello.txt")->error(), "SSL certificate verification failed");
}

TEST_F(TlsTest, AnUnreadableBundleIsReported) {
  WebRequests::SetCaBundle((folder / "no-such-bundle.pem").string());
  // SetCaBundle accepts the path without complaint, and the problem surfaces as the error of the
  // next request.
  EXPECT_EQ(Fetch(url_ + "/hello.txt")->error(), "Cannot read the CA certificate bundle");
}

}  // namespace
}  // namespace tilehaven::test
