// tilehaven-devserver's own choices for static files: ignored ranges, no listings, large files.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "served_files.h"
#include "support/curl_client.h"
#include "support/dev_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Runs the dev server alone over a small folder. Members are initialised before the constructor
// body, so the server starts on an empty folder and has to find files that are written afterwards,
// as the empty-file test also requires.
class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() {
    WriteFile(root_ / "data.bin", pattern_);
    WriteFile(root_ / "sub/nested.txt", "nested\n");
  }

  TemporaryFolder root_;
  std::string pattern_ = Pattern(pattern_size);
  DevServer server_{root_.path()};
  CurlClient client_;
};

TEST_F(StaticFilesTest, RangesItCannotServeAsOneSendTheWholeFile) {
  // Several ranges, a reversed one, another unit or a broken number: HTTP lets a server ignore them.
  for (const char* range : {"bytes=0-1,5-6", "bytes=5-2", "items=0-1", "bytes=abc-", "bytes=-"}) {
    SCOPED_TRACE(range);
    HttpResponse response = client_.Get(server_.Url("/data.bin"), {std::string("Range: ") + range});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body_size, pattern_size);
  }
}

TEST_F(StaticFilesTest, RangesApplyToGetOnly) {
  // Built by hand so that the HEAD request can carry a Range header; the full length in the answer
  // shows that the range was ignored.
  HttpRequest head;
  head.method = "HEAD";
  head.url = server_.Url("/data.bin");
  head.headers = {"Range: bytes=10-"};
  HttpResponse response = client_.Send(head);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("content-length"), std::to_string(pattern_size));

  // No validators are sent, so an If-Range can never match.
  HttpResponse conditional = client_.Get(server_.Url("/data.bin"), {"Range: bytes=10-", "If-Range: \"x\""});
  EXPECT_EQ(conditional.status, 200);
  EXPECT_EQ(conditional.body_size, pattern_size);
}

TEST_F(StaticFilesTest, DirectoriesAreNotListed) {
  for (const char* path : {"/", "/sub", "/sub/"}) {
    SCOPED_TRACE(path);
    HttpResponse response = client_.Get(server_.Url(path));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body.find("nested"), std::string::npos);
  }
  // Repeated slashes and single dots drop out of the path, so this still reaches sub/nested.txt.
  EXPECT_EQ(client_.Get(server_.Url("/sub//./nested.txt")).body, "nested\n");
}

TEST_F(StaticFilesTest, WritingMethodsAreRefused) {
  HttpResponse post = client_.Post(server_.Url("/data.bin"), "x");
  EXPECT_EQ(post.status, 405);
  // A 405 has to name the methods that are allowed.
  EXPECT_EQ(post.Header("allow"), "GET, HEAD");
  HttpRequest put;
  put.method = "PUT";
  put.url = server_.Url("/data.bin");
  EXPECT_EQ(client_.Send(put).status, 405);
}

TEST_F(StaticFilesTest, EmptyFilesHaveNoSatisfiableRange) {
  WriteFile(root_ / "empty.txt", "");
  HttpResponse whole = client_.Get(server_.Url("/empty.txt"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("content-length"), "0");
  // An empty file has no byte 0, so even the range that asks for everything lies past the end,
  // while the plain request above succeeds.
  HttpResponse ranged = client_.Get(server_.Url("/empty.txt"), {"Range: bytes=0-"});
  EXPECT_EQ(ranged.status, 416);
  EXPECT_EQ(ranged.Header("content-range"), "bytes */0");
}

// Reads the peak, not the current, resident size from the process's status under /proc, so it
// works on Linux only. Gives -1 when the process is gone or the line is missing.
long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the six characters of the label; stol passes over the blanks before the number and
    // stops at the unit after it.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(LargeFileTest, StreamsA256MiBFileWithoutHoldingItInMemory) {
  TemporaryFolder root;
  constexpr off_t size = 256LL * 1024 * 1024;
  const std::string marker = "the last bytes";
  {
    // Sparse: a hole of zeros followed by a marker, so the test costs no disk space.
    int fd = ::open((root / "big.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // Written so that its last byte is the file's last byte: the marker has 14 characters and
    // starts at size - 14.
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), size - static_cast<off_t>(marker.size())), static_cast<ssize_t>(marker.size()));
    ::close(fd);
  }
  DevServer server(root.path());
  CurlClient client;
  HttpRequest request;
  request.url = server.Url("/big.bin");
  // The body is only counted, so the test itself does not hold 256 MiB.
  request.keep_body = false;
  HttpResponse whole = client.Send(request);
  ASSERT_EQ(whole.curl_code, 0) << whole.curl_error;
  EXPECT_EQ(whole.body_size, static_cast<std::uint64_t>(size));

  // The start, 268435442, lies beyond 16 and 24 bits, so a seek with a narrower offset would miss
  // the marker.
  HttpResponse tail = client.Get(server.Url("/big.bin"), {"Range: bytes=" + std::to_string(size - 14) + "-"});
  EXPECT_EQ(tail.body, marker);

  // Read after both downloads and while the server still runs; being a high-water mark, it covers
  // both.
  long peak = PeakResidentKiB(server.pid());
  // Catches the -1 of a failed reading, which would otherwise pass the upper limit below.
  ASSERT_GT(peak, 0);
  // In KiB, so the limit is 128 MiB, half the file.
  EXPECT_LT(peak, 128 * 1024) << "the server's peak resident size suggests it read the whole file";
}

}  // namespace
}  // namespace tilehaven::test
