// Built-in data read through web requests: absolute paths and file:// URLs.
#include <gtest/gtest.h>

#include "platform/services/app_paths.h"
#include "platform/web/download_handler_file.h"
#include "platform/web/web_requests.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Checks that web requests can read local files and that the answers look like those of a download
// server, with status codes, headers and ranges. SetUp points the built-in data directory at the
// fixture's root, and builtIn and fileUrl then name the same file as a plain path or as a URL. The
// tests mostly send a request, let Finish run it to its end and then read the result. The HEAD
// test uses a blocking call instead.
class LocalFilesTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // Starts from the current directories, so that Set changes builtInData and puts the others
    // back as they were.
    AppDirectories directories = AppPaths::Get();
    directories.builtInData = root();
    AppPaths::Set(directories);
    // The space and the non-ASCII letters give the first test a name that differs between its raw
    // and its percent-encoded form.
    WriteFile(builtIn("with space/百家 profile.json"), R"({"profiles":[]})");
  }
  std::string builtIn(const std::string& name) const { return (AppPaths::BuiltInData() / name).string(); }
  std::string fileUrl(const std::string& name) const { return "file://" + builtIn(name); }
};

TEST_F(LocalFilesTest, PlainPathsAndFileUrlsReadTheFile) {
  // The same file as the raw path in the list below: %20 is the space, and the six escaped bytes
  // are the UTF-8 form of the two Chinese characters.
  const std::string encoded = "file://" + root().string() + "/with%20space/%E7%99%BE%E5%AE%B6%20profile.json";
  for (const std::string& url : {builtIn("hello.txt"), fileUrl("hello.txt"), "file://localhost" + builtIn("hello.txt"),
                                 builtIn("with space/百家 profile.json"), encoded}) {
    auto request = Sent(WebRequest::Get(url));
    EXPECT_FALSE(request->isDone()) << "a local read completes in a frame's poll, not inside Send";
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->error(), "") << url;
    EXPECT_EQ(request->responseCode(), 200) << url;
    EXPECT_FALSE(request->text().empty()) << url;
  }
}

TEST_F(LocalFilesTest, LargeFileArrivesWholeInSlices) {
  auto request = Sent(WebRequest::Get(builtIn("data/pattern.bin")));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->text(), pattern);
  EXPECT_EQ(request->GetResponseHeader("Content-Length"), std::to_string(kPatternSize));
}

TEST_F(LocalFilesTest, MissingFileAnswers404WithAClearError) {
  for (const std::string& url :
       {builtIn("OrvoGameLuaFramework/project_build_info.json"), fileUrl("OrvoGameLuaFramework/project_build_info.json")}) {
    auto request = Sent(WebRequest::Get(url));
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->responseCode(), 404);
    EXPECT_EQ(request->error(),
              "Cannot read file " + builtIn("OrvoGameLuaFramework/project_build_info.json") + ": No such file or directory");
  }
  // A directory exists but cannot be read as a file, so it needs its own error text and must not
  // pass as an empty file.
  auto directory = Sent(WebRequest::Get(builtIn("data")));
  ASSERT_TRUE(Finish(directory));
  EXPECT_EQ(directory->error(), "Cannot read file " + builtIn("data") + ": Is a directory");
}

TEST_F(LocalFilesTest, CopyIntoAFile) {
  std::filesystem::path target = folder / "data/copy/pattern.bin";
  auto request = Sent(WebRequest::GetToFile(fileUrl("data/pattern.bin"), target.string()));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(ReadFile(target), pattern);
}

TEST_F(LocalFilesTest, RangesAreServedLikeADownloadServer) {
  struct Case {
    std::string range;
    long status;
    std::string body;
    std::string contentRange;
  };
  std::string hello = "hello, tilehaven\n";
  // The file has 17 bytes, so its last offset is 16. "bytes=7-" yields offsets 7 to 16, the ten
  // bytes after "hello, ", while "bytes=0-4" includes both ends and yields five. An end of 999 is
  // cut back to 16. A unit other than bytes is ignored, and the whole file comes with status 200.
  for (const Case& item : {Case{"bytes=7-", 206, hello.substr(7), "bytes 7-16/17"}, Case{"bytes=0-4", 206, "hello", "bytes 0-4/17"},
                           Case{"bytes=7-999", 206, hello.substr(7), "bytes 7-16/17"},
                           Case{"bytes=-5", 200, hello, ""},  // suffix ranges are not served: whole file
                           Case{"items=1-2", 200, hello, ""}}) {
    auto request = WebRequest::Get(builtIn("hello.txt"));
    request->SetRequestHeader("Range", item.range);
    request->Send();
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->responseCode(), item.status) << item.range;
    EXPECT_EQ(request->text(), item.body) << item.range;
    EXPECT_EQ(request->GetResponseHeader("Content-Range").value_or(""), item.contentRange) << item.range;
  }
  auto past = WebRequest::Get(builtIn("hello.txt"));
  // Offset 17 is one past the last byte, so nothing is left to serve and the request fails instead
  // of giving an empty body.
  past->SetRequestHeader("Range", "bytes=17-");
  past->Send();
  ASSERT_TRUE(Finish(past));
  EXPECT_EQ(past->error(), "HTTP/1.1 416 Range Not Satisfiable");
}

TEST_F(LocalFilesTest, ResumeALocalDownloadWithTheAppendingHandler) {
  std::filesystem::path partial = folder / "resume.tempFile";
  WriteFile(partial, std::string_view(pattern).substr(0, 1000));
  auto request = WebRequest::Create(fileUrl("data/pattern.bin"));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(partial.string(), true));
  // The file already holds offsets 0 to 999, so the range must begin at 1000. A lower start would
  // repeat bytes in the appended file, a higher one would leave a gap.
  request->SetRequestHeader("Range", "bytes=1000-");
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(ReadFile(partial), pattern);
}

TEST_F(LocalFilesTest, HeadOfALocalFile) {
  HeadResponse head = WebRequests::Head(builtIn("data/pattern.bin"), std::chrono::seconds(1));
  EXPECT_EQ(head.responseCode, 200);
  EXPECT_EQ(head.contentLength, static_cast<std::int64_t>(kPatternSize));
  HeadResponse missing = WebRequests::Head(fileUrl("missing.zip"), std::chrono::seconds(1));
  EXPECT_EQ(missing.responseCode, 404);
  EXPECT_EQ(missing.result, WebRequestResult::ConnectionError);
}

TEST_F(LocalFilesTest, OnlyGetAndHeadAreServed) {
  // The refusal arrives as the error of a finished request, so callers find it where they find
  // other failures.
  auto request = Sent(WebRequest::Post(builtIn("hello.txt"), "body"));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "Cannot POST a local file: " + builtIn("hello.txt"));
}

}  // namespace
}  // namespace tilehaven::test
