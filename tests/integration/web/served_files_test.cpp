// Web requests against real download servers, tilehaven-devserver and nginx alike: text, files,
// resumed ranges, HEAD, missing files and connection reuse.
#include <gtest/gtest.h>

#include <optional>

#include "platform/web/download_handler_buffer.h"
#include "platform/web/download_handler_file.h"
#include "platform/web/web_requests.h"
#include "support/dev_server.h"
#include "support/nginx_server.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Runs one set of download tests against two servers, so that the client does not come to depend
// on the habits of either. The parameter decides in SetUp which server is started on the fixture's
// root, and Url asks whichever one is running. The tests cover bodies kept in memory, bodies
// streamed to a file, resumed files, HEAD and errors, mostly by sending a request, finishing it
// and then reading its state.
class ServedFilesTest : public WebTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    if (GetParam() == "nginx") {
      nginx_.emplace(root());
    } else {
      devserver_.emplace(root());
    }
  }

  // Relies on SetUp having filled exactly one of the two optionals. Called earlier, it would reach
  // into an empty nginx_.
  std::string Url(std::string_view path) const { return devserver_ ? devserver_->Url(path) : nginx_->Url(path); }

  std::optional<DevServer> devserver_;
  std::optional<NginxServer> nginx_;
};

TEST_P(ServedFilesTest, GetAsText) {
  auto request = Sent(WebRequest::Get(Url("/hello.txt")));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "hello, tilehaven\n");
  EXPECT_EQ(request->GetResponseHeader("content-length"), "17") << "header lookup ignores case";
  EXPECT_EQ(request->downloadedBytes(), 17u);
  EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
  EXPECT_TRUE(request->downloadHandler()->isDone());
}

TEST_P(ServedFilesTest, GetIntoAFileStreamsTheWholeBody) {
  std::filesystem::path target = folder / "out/nested/pattern.bin";
  auto request = Sent(WebRequest::GetToFile(Url("/data/pattern.bin"), target.string()));
  ASSERT_TRUE(Finish(request));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(ReadFile(target), pattern) << "missing parent folders are created";
  EXPECT_EQ(request->text(), "") << "the to-file handler keeps nothing in memory";
  // The cast is unchecked and depends on GetToFile installing a DownloadHandlerFile. If that
  // handler type changes, this line must change with it.
  auto& handler = static_cast<DownloadHandlerFile&>(*request->downloadHandler());
  EXPECT_EQ(handler.writtenBytes(), kPatternSize);
}

TEST_P(ServedFilesTest, RangedGetResumesAPartialFile) {
  // Must stay below kPatternSize, or no bytes would be left for the range to ask for.
  constexpr std::size_t kKept = 1234567;
  std::filesystem::path partial = folder / "pattern.bin.tempFile";
  WriteFile(partial, std::string_view(pattern).substr(0, kKept));

  auto request = WebRequest::Create(Url("/data/pattern.bin"));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(partial.string(), true));
  // The number of bytes kept is also the offset of the first missing one, since offsets start at
  // 0: this asks for "bytes=1234567-".
  request->SetRequestHeader("Range", "bytes=" + std::to_string(kKept) + "-");
  request->Send();
  ASSERT_TRUE(Finish(request));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 206);
  // The end offset is inclusive, hence the size minus one, while the number after the slash is the
  // full size.
  EXPECT_EQ(request->GetResponseHeader("Content-Range"),
            "bytes " + std::to_string(kKept) + "-" + std::to_string(kPatternSize - 1) + "/" + std::to_string(kPatternSize));
  // Counts what this answer brought, without the bytes that were already in the file.
  EXPECT_EQ(request->downloadedBytes(), kPatternSize - kKept);
  EXPECT_EQ(ReadFile(partial), pattern);
}

TEST_P(ServedFilesTest, AppendModeRewritesTheFileWhenTheServerSendsItWhole) {
  std::filesystem::path partial = folder / "pattern.bin.tempFile";
  // These bytes are not the start of the pattern, so the comparison below fails if any of them
  // survive.
  WriteFile(partial, "stale bytes of an earlier attempt");
  // No Range header: the answer is 200 with the whole body, which must not be appended.
  auto request = WebRequest::Create(Url("/data/pattern.bin"));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(partial.string(), true));
  request->Send();
  ASSERT_TRUE(Finish(request));
  // The status makes the difference: with the same append flag, the 206 in the test above adds to
  // the file, and a 200 replaces its content.
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(ReadFile(partial), pattern);
}

TEST_P(ServedFilesTest, HeadReportsTheContentLength) {
  HeadResponse head = WebRequests::Head(Url("/data/pattern.bin"), std::chrono::seconds(10));
  EXPECT_EQ(head.result, WebRequestResult::Success) << head.error;
  EXPECT_EQ(head.responseCode, 200);
  EXPECT_EQ(head.contentLength, static_cast<std::int64_t>(kPatternSize));

  auto request = Sent(WebRequest::Head(Url("/hello.txt")));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->GetResponseHeader("Content-Length"), "17");
  // A HEAD answer names the length of the body but carries none, so the header says 17 while the
  // downloaded count stays at 0.
  EXPECT_EQ(request->downloadedBytes(), 0u);
}

TEST_P(ServedFilesTest, MissingFileIsAnHttpError) {
  auto request = Sent(WebRequest::Get(Url("/no/such/file.txt")));
  ASSERT_TRUE(Finish(request));
  // The server did answer, so this is a protocol error. A missing local file also gives 404 but
  // counts as a connection error, so code that tests the result must allow for both.
  EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
  EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(request->responseCode(), 404);

  HeadResponse head = WebRequests::Head(Url("/no/such/file.txt"), std::chrono::seconds(10));
  EXPECT_EQ(head.responseCode, 404);
  EXPECT_EQ(head.error, "HTTP/1.1 404 Not Found");
}

TEST_P(ServedFilesTest, MissingFileLeavesTheTargetFileAlone) {
  std::filesystem::path target = folder / "kept.bin";
  WriteFile(target, "keep me");
  // This handler is not in append mode and would replace the file on success, so the old content
  // survives only if the file is left untouched until the status is known.
  auto request = Sent(WebRequest::GetToFile(Url("/missing.bin"), target.string()));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(ReadFile(target), "keep me") << "an error page is not written over the file";
}

TEST_P(ServedFilesTest, LaterRequestsReuseTheConnection) {
  // Each request finishes before the next is sent, which leaves the connection idle and free for
  // reuse. Overlapping requests could need more than one.
  for (int i = 0; i < 3; ++i) {
    auto request = Sent(WebRequest::Get(Url("/hello.txt")));
    ASSERT_TRUE(Finish(request));
    ASSERT_EQ(request->error(), "");
  }
  WebRequests::Head(Url("/hello.txt"), std::chrono::seconds(10));
  // The expected value is absolute, so the count must stand at zero when the test begins.
  EXPECT_EQ(WebRequests::connectionsOpened(), 1u) << "three GETs and a blocking HEAD share one connection";
}

INSTANTIATE_TEST_SUITE_P(Servers, ServedFilesTest, ::testing::Values("devserver", "nginx"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tilehaven::test
