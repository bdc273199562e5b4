// Requests that try to reach files outside the served folder, sent raw since curl normalises paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "served_files.h"
#include "support/dev_server.h"
#include "support/loopback_socket.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Puts a secret beside the served root and four links inside the root, then starts the server on
// the root alone. Two of the links lead out, one stays inside and one points at nothing.
class PathSafetyTest : public ::testing::Test {
 protected:
  PathSafetyTest() {
    WriteFile(top_ / "secret.txt", "top secret\n");
    WriteFile(top_ / "root/inside.txt", "inside\n");
    std::filesystem::create_symlink(top_ / "secret.txt", top_ / "root/out");
    // Through this link /up/secret.txt reaches the secret without a single dot segment, so a check
    // of the path's text alone would let it pass.
    std::filesystem::create_symlink(top_.path(), top_ / "root/up");
    std::filesystem::create_symlink("inside.txt", top_ / "root/alias");
    std::filesystem::create_symlink("missing.txt", top_ / "root/dangling");
    // Started last, once the files and links exist; the member order stops the server before the
    // folder is removed.
    server_.emplace(top_ / "root");
  }

  std::string Get(const std::string& target) {
    return RawHttpExchange(server_->port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }

  TemporaryFolder top_;
  std::optional<DevServer> server_;
};

TEST_F(PathSafetyTest, PathsLeavingTheRootAreRefused) {
  const char* targets[] = {
      "/../secret.txt",        "/%2e%2e/secret.txt",     "/%2E%2E/secret.txt",  "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",  "/sub/../../secret.txt",  "/./../secret.txt",    "/inside.txt/../../secret.txt",
      "/out",                  "/up/secret.txt",         "..",                  "../secret.txt",
      "http://127.0.0.1/../secret.txt",  "/%00/../secret.txt",   "/%zz",        "/dangling",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    std::string response = Get(target);
    int status = RawStatus(response);
    // The exact code is left open, because the list mixes malformed targets such as /%zz with
    // well-formed ones such as /dangling.
    EXPECT_TRUE(status == 400 || status == 403 || status == 404) << response;
    EXPECT_EQ(response.find("top secret"), std::string::npos);
  }
}

TEST_F(PathSafetyTest, LinksAndDotsThatStayInsideAreServed) {
  // %69 is the letter i, so the last target names inside.txt too.
  for (const char* target : {"/alias", "/./inside.txt", "//inside.txt", "/%69nside.txt"}) {
    SCOPED_TRACE(target);
    std::string response = Get(target);
    EXPECT_EQ(RawStatus(response), 200) << response;
    EXPECT_NE(response.find("inside\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tilehaven::test
