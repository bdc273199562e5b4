// The body size limit of a web request: announced lengths above it are refused before any byte
// is kept, and a body without an announced length stops at it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "platform/web/web_errors.h"
#include "support/dev_server.h"
#include "support/hostile_http_server.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Downloads bodies under a size limit and checks which bytes reach the handler and which error the
// request ends with. The served pattern file tests an announced length on both sides of the limit,
// to memory and to a file. The hostile server sends a body that has to be counted as it arrives.
// In each test the limit belongs before the send, and the last test checks that a later one
// throws.
class BodyLimitTest : public WebTest {};

TEST_F(BodyLimitTest, AnAnnouncedLengthAboveTheLimitIsRefusedBeforeAnyByteIsKept) {
  DevServer server(root());
  std::filesystem::path target = folder.path() / "out.bin";
  for (bool toFile : {false, true}) {
    auto request =
        toFile ? WebRequest::GetToFile(server.Url("/data/pattern.bin"), target.string()) : WebRequest::Get(server.Url("/data/pattern.bin"));
    // One byte less than the file is the smallest overrun, so an off-by-one in the comparison
    // would show here.
    request->SetMaxBodySize(kPatternSize - 1);
    ASSERT_TRUE(Finish(Sent(request)));
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(request->error(), "The answer is longer than the " + std::to_string(kPatternSize - 1) + " bytes allowed for it");
    EXPECT_EQ(request->text(), "");
    EXPECT_EQ(request->downloadedBytes(), 0u);
  }
  // The file may be absent or present but empty; a single byte in it fails the test.
  EXPECT_FALSE(std::filesystem::exists(target) && std::filesystem::file_size(target) > 0);
}

TEST_F(BodyLimitTest, ABodyOfExactlyTheLimitAndOnesWithoutLimitArrive) {
  DevServer server(root());
  // A limit equal to the body's size lets it through, and 0 means no limit rather than an empty
  // body.
  for (std::uint64_t limit : {std::uint64_t{kPatternSize}, std::uint64_t{0}}) {
    auto request = WebRequest::Get(server.Url("/data/pattern.bin"));
    request->SetMaxBodySize(limit);
    ASSERT_TRUE(Finish(Sent(request)));
    EXPECT_EQ(request->error(), "") << limit;
    EXPECT_EQ(request->text(), pattern);
  }
}

TEST_F(BodyLimitTest, ABodyWithoutAnnouncedLengthStopsAtTheLimit) {
  // 64 MiB that a client could only measure by taking them.
  HostileHttpServer server("HTTP/1.1 200 OK\r\n", 64ull * 1024 * 1024);
  auto request = WebRequest::Get(server.Url("/versions/Hall/version.txt"));
  request->SetMaxBodySize(4096);
  ASSERT_TRUE(Finish(Sent(request)));
  EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(request->error(), web_errors::BodyTooLargeText(4096));
  // The refused request still holds exactly 4096 bytes, unlike the announced case above, where the
  // text is empty.
  EXPECT_EQ(request->text(), std::string(4096, 'x')) << "the handler got the bytes up to the limit";
}

TEST_F(BodyLimitTest, TheLimitIsSetBeforeSending) {
  DevServer server(root());
  auto request = Sent(WebRequest::Get(server.Url("/hello.txt")));
  // The request is already sent, so the setter throws; the request itself is unharmed and still
  // finishes.
  EXPECT_THROW(request->SetMaxBodySize(10), std::logic_error);
  ASSERT_TRUE(Finish(request));
}

}  // namespace
}  // namespace tilehaven::test
