// What a download server must do for the shell, checked against tilehaven-devserver and nginx alike.
#include <gtest/gtest.h>

#include <optional>

#include "served_files.h"
#include "support/curl_client.h"
#include "support/dev_server.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Runs every test once per server: the parameter chooses which of the two optional servers SetUp
// starts, and Url hides that choice, so the test bodies stay the same for both.
class ServedFolderTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    WriteFile(root_ / "hello.txt", "hello, tilehaven\n");
    WriteFile(root_ / "OrvoGameLuaFramework/1.0.1/StandaloneLinux64/lua.ab", pattern_);
    WriteFile(root_ / "with space/百家.txt", "encoded\n");
    // Any parameter other than "nginx" starts the dev server.
    if (GetParam() == "nginx") {
      nginx_.emplace(root_.path());
    } else {
      devserver_.emplace(root_.path());
    }
  }

  // Relies on SetUp having filled exactly one of the two; calling it earlier would dereference an
  // empty optional.
  std::string Url(std::string_view path) const { return devserver_ ? devserver_->Url(path) : nginx_->Url(path); }

  TemporaryFolder root_;
  // Initialised before SetUp runs, which writes it to disk; the tests compare downloads with this
  // copy.
  std::string pattern_ = Pattern(pattern_size);
  std::optional<DevServer> devserver_;
  std::optional<NginxServer> nginx_;
  // One client serves all requests of a test, which is what lets the keep-alive test count new
  // connections.
  CurlClient client_;
};

constexpr std::string_view bundle = "/OrvoGameLuaFramework/1.0.1/StandaloneLinux64/lua.ab";

TEST_P(ServedFolderTest, GetReturnsTheWholeFile) {
  HttpResponse text = client_.Get(Url("/hello.txt"));
  ASSERT_EQ(text.curl_code, 0) << text.curl_error;
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body, "hello, tilehaven\n");
  // 16 characters and the newline.
  EXPECT_EQ(text.Header("content-length"), "17");

  HttpResponse binary = client_.Get(Url(bundle));
  EXPECT_EQ(binary.status, 200);
  EXPECT_EQ(binary.body, pattern_);
}

TEST_P(ServedFolderTest, HeadAnnouncesTheLengthWithoutABody) {
  HttpResponse head = client_.Head(Url(bundle));
  ASSERT_EQ(head.curl_code, 0) << head.curl_error;
  EXPECT_EQ(head.status, 200);
  // The length is that of the file a GET would send, although no body follows.
  EXPECT_EQ(head.Header("content-length"), std::to_string(pattern_size));
  EXPECT_EQ(head.Header("accept-ranges"), "bytes");
  EXPECT_EQ(head.body_size, 0u);
}

TEST_P(ServedFolderTest, RangesAnswerPartialContent) {
  struct Case {
    const char* range;
    std::size_t first;
    std::size_t length;
  };
  // Offsets count from 0, so the last byte is 99999. A suffix range counts from the end:
  // bytes=-100 starts at 100000 - 100 = 99900.
  const Case cases[] = {
      {"bytes=0-", 0, pattern_size},                                     // a fresh download with a known length
      {"bytes=3000-", 3000, 97000},                                      // a resumed one
      {"bytes=10-19", 10, 10},       {"bytes=99990-250000", 99990, 10},  // the end clamped to the last byte
      {"bytes=99999-", 99999, 1},    {"bytes=-100", 99900, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    HttpResponse response = client_.Get(Url(bundle), {std::string("Range: ") + c.range});
    ASSERT_EQ(response.curl_code, 0) << response.curl_error;
    EXPECT_EQ(response.status, 206);
    // The end in Content-Range is inclusive, hence the minus one: bytes=10-19 gives 10 + 10 - 1 =
    // 19 and so "bytes 10-19/100000".
    EXPECT_EQ(response.Header("content-range"),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + "/" + std::to_string(pattern_size));
    EXPECT_EQ(response.Header("content-length"), std::to_string(c.length));
    EXPECT_EQ(response.body, pattern_.substr(c.first, c.length));
  }
}

TEST_P(ServedFolderTest, RangesPastTheEndAreNotSatisfiable) {
  // Offset 100000 is the first one past the end, the closest start that must fail; the answer
  // still tells the full size.
  for (const char* range : {"bytes=100000-", "bytes=250000-260000"}) {
    SCOPED_TRACE(range);
    HttpResponse response = client_.Get(Url(bundle), {std::string("Range: ") + range});
    EXPECT_EQ(response.status, 416);
    EXPECT_EQ(response.Header("content-range"), "bytes */100000");
  }
}

// The order matters: the first request opens the connection, and the next two show that it
// survives a whole body and then a partial one.
TEST_P(ServedFolderTest, KeepAliveServesLaterRequestsOnTheSameConnection) {
  HttpResponse first = client_.Get(Url("/hello.txt"));
  HttpResponse second = client_.Get(Url(bundle), {"Range: bytes=50000-"});
  HttpResponse third = client_.Head(Url(bundle));
  EXPECT_EQ(first.new_connections, 1);
  EXPECT_EQ(second.new_connections, 0);
  EXPECT_EQ(third.new_connections, 0);
  EXPECT_EQ(second.body, pattern_.substr(50000));
}

TEST_P(ServedFolderTest, PercentEncodedPathsAreDecoded) {
  // The escapes are a space and the UTF-8 bytes of 百家, matching the file written in SetUp.
  HttpResponse response = client_.Get(Url("/with%20space/%E7%99%BE%E5%AE%B6.txt"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "encoded\n");
  // The query is not part of the file name.
  EXPECT_EQ(client_.Get(Url("/hello.txt?cache=1")).body, "hello, tilehaven\n");
}

TEST_P(ServedFolderTest, MissingFilesAre404) {
  EXPECT_EQ(client_.Get(Url("/OrvoGameLuaFramework/1.0.1/StandaloneLinux64/missing.ab")).status, 404);
  EXPECT_EQ(client_.Head(Url("/versions/OrvoGameLuaFramework/version.txt")).status, 404);
}

// The parameter doubles as the test name's suffix, so a new value may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, ServedFolderTest, ::testing::Values("devserver", "nginx"), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tilehaven::test
