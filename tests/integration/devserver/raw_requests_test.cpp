// Requests sent raw, since curl would normalise them: paths leaving the root, unparsable requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "served_files.h"
#include "support/dev_server.h"
#include "support/loopback_socket.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Each test gets its own folder and server. The served root is one level below the secret, so a
// single step up, by dots or by a link, is enough to reach it.
class RawRequestTest : public ::testing::Test {
 protected:
  RawRequestTest() {
    WriteFile(top_ / "secret.txt", "top secret\n");
    WriteFile(top_ / "root/inside.txt", "inside\n");
    std::filesystem::create_symlink(top_ / "secret.txt", top_ / "root/out");
    std::filesystem::create_symlink(top_.path(), top_ / "root/up");
    std::filesystem::create_symlink("inside.txt", top_ / "root/alias");
    std::filesystem::create_symlink("missing.txt", top_ / "root/dangling");
    server_.emplace(top_ / "root");
  }

  // The target goes into the request line byte for byte, so dots and escapes arrive as written;
  // Connection: close asks the server to end the connection after its one answer.
  std::string Get(const std::string& target) {
    return RawHttpExchange(server_->port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }

  TemporaryFolder top_;
  // Optional, because the server can start only after the constructor body has written the files.
  std::optional<DevServer> server_;
};

TEST_F(RawRequestTest, PathsLeavingTheRootAreRefused) {
  const char* targets[] = {
      "/../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/sub/../../secret.txt",
      "/./../secret.txt",
      "/inside.txt/../../secret.txt",
      "/out",
      "/up/secret.txt",
      "..",
      "../secret.txt",
      "http://127.0.0.1/../secret.txt",
      "/%00/../secret.txt",
      "/%zz",
      "/dangling",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    std::string response = Get(target);
    int status = RawStatus(response);
    EXPECT_TRUE(status == 400 || status == 403 || status == 404) << response;
    // Checked apart from the status, so that an error answer which still carries the secret fails
    // too.
    EXPECT_EQ(response.find("top secret"), std::string::npos);
  }
}

TEST_F(RawRequestTest, LinksAndDotsThatStayInsideAreServed) {
  for (const char* target : {"/alias", "/./inside.txt", "//inside.txt", "/%69nside.txt"}) {
    SCOPED_TRACE(target);
    std::string response = Get(target);
    EXPECT_EQ(RawStatus(response), 200) << response;
    EXPECT_NE(response.find("inside\n"), std::string::npos);
  }
}

TEST_F(RawRequestTest, UnparsableRequestsAreAnswered400Or413) {
  // One fault per request: a fourth word in the request line, a version that is not a number, and
  // a header line without a colon.
  for (const char* request :
       {"GET /a b HTTP/1.1\r\n\r\n", "GET /inside.txt HTTP/9.x\r\n\r\n", "GET /inside.txt HTTP/1.1\r\nNo colon here\r\n\r\n"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(RawStatus(RawHttpExchange(server_->port(), request)), 400);
  }
  // Announces almost a gigabyte but sends no body, so the 413 has to come from the header alone; a
  // server that waited for the body first would not answer here.
  std::string huge = "POST /v1/auth/check_version HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n";
  EXPECT_EQ(RawStatus(RawHttpExchange(server_->port(), huge)), 413);
}

}  // namespace
}  // namespace tilehaven::test
