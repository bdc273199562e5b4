// File downloads: resuming from temporary files with ranges, discarding what cannot be resumed,
// and lists of files with their combined figures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "pipeline_fixture.h"
#include "resources/DownloadHandlerFileRange.h"
#include "resources/download_prefetch.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/requests/DownloadFilesRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::DownloadFileRequest;
using OrvoABManager::DownloadFilesRequest;
using OrvoABManager::DownloadObjectInfo;

// The tests share one pattern: seed or leave a temporary file beside the target, run a request to
// its end, then compare the bytes on disk and the ranges the server logged. Bytes count as
// resumable only by their position, so the seeded contents are usually a prefix of the served
// file.
class DownloadTest : public PipelineTest {
 protected:
  // The base set-up has to run first because it creates the site folder that both files are
  // written into.
  void SetUp() override {
    PipelineTest::SetUp();
    files::WriteText(site() / "big.bin", big);
    files::WriteText(site() / "small.bin", Filler(10000, 1));
  }
  fs::path Local(const std::string& name) const { return work() / "out" / name; }
  std::string Temporary(const std::string& name) const { return Local(name).string() + ".tempFile"; }
  // The length is the size the caller expects for the whole file, and 0 means it is unknown. The
  // returned request still has to be driven with Run, unless it was already done on return.
  std::shared_ptr<DownloadFileRequest> Download(const std::string& name, std::int64_t length) {
    return DownloadFileRequest::Download(serverUrl() + "/" + name, Local(name).string(), length);
  }

  // This makes 3146505 bytes. The odd 777 at the end means that the transfer does not end on a
  // round block size.
  std::string big = Filler(3 * 1024 * 1024 + 777, 2);
};

TEST_F(DownloadTest, ACompleteTemporaryFileIsMovedIntoPlaceWithoutTheNetwork) {
  ServeWithDevServer();
  fs::create_directories(work() / "out");
  // With a file already at the target, the move has to replace it; a rename that fails on an
  // existing name would show up here.
  files::WriteText(Local("small.bin"), "an older copy");
  files::WriteText(Temporary("small.bin"), Filler(10000, 1));
  // The temporary file holds exactly the expected 10000 bytes, so the request finishes inside this
  // call and no frame is run for it.
  auto request = Download("small.bin", 10000);
  EXPECT_TRUE(request->isDone()) << "nothing to wait for";
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("small.bin")).value(), Filler(10000, 1));
  EXPECT_FALSE(fs::exists(Temporary("small.bin")));
  EXPECT_TRUE(Log().empty());
}

TEST_F(DownloadTest, APartialTemporaryFileIsContinuedWithARange) {
  ServeWithDevServer();
  fs::create_directories(work() / "out");
  files::WriteText(Temporary("small.bin"), Filler(10000, 1).substr(0, 3000));
  float progressAtStart = -1;
  auto request = WebRequest::Get(serverUrl() + "/small.bin");
  // The temporary file must exist before the handler is set up, since the Range header is derived
  // from its size and is already present before Send. With 3000 of 10000 bytes on disk the range
  // is open-ended from offset 3000.
  auto handler = std::make_shared<OrvoABManager::DownloadHandlerFileRange>(Temporary("small.bin"), *request, 10000);
  // Progress is sampled in the start event, before the rest of the body is counted: 3000 / 10000
  // gives 0.3.
  handler->StartDownloadEvent = [&] { progressAtStart = handler->DownloadProgress(); };
  request->SetDownloadHandler(handler);
  EXPECT_EQ(request->GetRequestHeader("Range"), "bytes=3000-");
  request->Send();
  ASSERT_TRUE(Run(std::shared_ptr<WebRequest>(request)));
  ASSERT_EQ(request->error(), "");
  EXPECT_FLOAT_EQ(progressAtStart, 0.3f) << "a resumed download starts at the fraction already there";
  // LocalFileSize keeps the size found at the start, while DownloadedSize grows to include the new
  // bytes. FileSize is the full 10000, not the 7000 that this answer carried.
  EXPECT_EQ(handler->LocalFileSize, 3000);
  EXPECT_EQ(handler->FileSize(), 10000);
  EXPECT_EQ(handler->DownloadedSize(), 10000);
  // The handler used alone leaves the finished bytes in the temporary file; moving them to the
  // target belongs to DownloadFileRequest.
  EXPECT_EQ(ReadFileBytes(Temporary("small.bin")).value(), Filler(10000, 1));
}

TEST_F(DownloadTest, AServerThatIgnoresTheRangeRewritesTheTemporaryFile) {
  ServeWithDevServer();
  fs::create_directories(work() / "out");
  // This text is 38 bytes long. If the full 200 answer were appended to it, as a 206 answer would
  // be, the file would end up with 10038 bytes and a wrong beginning.
  files::WriteText(Temporary("small.bin"), "3000 bytes that must not stay in front");
  auto request = WebRequest::Get(serverUrl() + "/small.bin");
  request->SetRequestHeader("If-Range", "\"another\"");  // the dev server then answers 200 with the whole file
  auto handler = std::make_shared<OrvoABManager::DownloadHandlerFileRange>(Temporary("small.bin"), *request, 10000);
  request->SetDownloadHandler(handler);
  request->Send();
  ASSERT_TRUE(Run(std::shared_ptr<WebRequest>(request)));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(ReadFileBytes(Temporary("small.bin")).value(), Filler(10000, 1));
  // The count has to restart along with the file, otherwise the 38 discarded bytes would still be
  // included.
  EXPECT_EQ(handler->DownloadedSize(), 10000);
}

TEST_F(DownloadTest, AnInterruptedDownloadResumesFromItsTemporaryFile) {
  // The connection is cut after 1500000 bytes for the first request only, so the second attempt
  // can finish.
  ServeWithDevServer({"--drop-after", "/big.bin=1500000,1"});
  auto first = Download("big.bin", static_cast<std::int64_t>(big.size()));
  // Run succeeds as soon as the request is done, even when it failed; the outcome has to be read
  // from error().
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->error(), "Connection closed before all data was received");
  EXPECT_FALSE(fs::exists(Local("big.bin")));
  EXPECT_EQ(fs::file_size(Temporary("big.bin")), 1500000u) << "the bytes received stay for the next attempt";

  // The same length is passed again because resuming depends on it; with 0 the temporary file
  // would be discarded.
  auto second = Download("big.bin", static_cast<std::int64_t>(big.size()));
  EXPECT_NE(second, first) << "the finished request released its key";
  ASSERT_TRUE(Run(second));
  ASSERT_EQ(second->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("big.bin")).value(), big);
  EXPECT_FALSE(fs::exists(Temporary("big.bin")));
  // The size covers both attempts: 1500000 bytes kept plus 1646505 fetched now make 3146505.
  EXPECT_EQ(second->DownloadedSize, static_cast<std::int64_t>(big.size()));
  std::vector<LoggedRequest> log = Log();
  ASSERT_EQ(log.size(), 2u);
  // A known length produces a range even when nothing is on disk yet, which is why this is not
  // empty as it is for an unknown length.
  EXPECT_EQ(log[0].range, "bytes=0-");
  EXPECT_EQ(log[1].range, "bytes=1500000-");
}

TEST_F(DownloadTest, WithoutAnExpectedLengthAnOldTemporaryFileIsDiscarded) {
  ServeWithDevServer();
  fs::create_directories(work() / "out");
  files::WriteText(Temporary("small.bin"), "stale bytes from another attempt");
  // Without an expected length there is no way to tell whether the old bytes are complete or a
  // usable beginning, so the download starts over and sends no Range header.
  auto request = Download("small.bin", 0);
  ASSERT_TRUE(Run(request));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("small.bin")).value(), Filler(10000, 1));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].range, "") << "the whole file is asked for";
}

TEST_F(DownloadTest, ATemporaryFileTheServerCannotContinueIsDroppedForTheNextAttempt) {
  // The temporary file is longer than the server's file: the range cannot be served (416).
  ServeWithDevServer();
  fs::create_directories(work() / "out");
  files::WriteText(Temporary("small.bin"), Filler(12000, 9));
  // The expected 20000 is larger than the 12000 bytes on disk, so the temporary file looks
  // unfinished and a range from 12000 is requested. The served file has only 10000 bytes, hence
  // the 416.
  auto first = Download("small.bin", 20000);
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->error(), "HTTP/1.1 416 Range Not Satisfiable");
  EXPECT_FALSE(fs::exists(Temporary("small.bin")));
  auto second = Download("small.bin", 20000);
  ASSERT_TRUE(Run(second));
  // The answer is 10000 bytes although 20000 were expected, and the request still ends without an
  // error.
  EXPECT_EQ(second->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("small.bin")).value(), Filler(10000, 1));
}

TEST_F(DownloadTest, AnHttpErrorLeavesTheTemporaryFileUntouched) {
  // The 503 is sent once. Unlike a 416, it says nothing about the temporary file, so the 4000
  // bytes stay valid for the next attempt.
  ServeWithDevServer({"--status", "/small.bin=503,1"});
  fs::create_directories(work() / "out");
  files::WriteText(Temporary("small.bin"), Filler(10000, 1).substr(0, 4000));
  auto first = Download("small.bin", 10000);
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->error(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(ReadFileBytes(Temporary("small.bin")).value(), Filler(10000, 1).substr(0, 4000)) << "no error page appended";
  auto second = Download("small.bin", 10000);
  ASSERT_TRUE(Run(second));
  EXPECT_EQ(second->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("small.bin")).value(), Filler(10000, 1));
}

TEST_F(DownloadTest, CallsForTheSameUrlShareOneRequest) {
  ServeWithDevServer();
  auto first = Download("big.bin", 0);
  // The target path differs on purpose: requests are shared by URL alone, so this call gets the
  // running request and its own path does not lead to a second download.
  auto second = DownloadFileRequest::Download(serverUrl() + "/big.bin", (work() / "elsewhere").string(), 0);
  EXPECT_EQ(first, second);
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(DownloadTest, AListSkipsEntriesWithoutAUrlAndShowsProgressOverAllEntries) {
  files::WriteText(site() / "a.bin", Filler(100, 3));
  // The delay holds the last entry open over several frames, so the per-frame callback gets
  // samples while exactly one file is finished.
  ServeWithDevServer({"--delay", "/small.bin=300"});
  auto list = std::make_shared<std::vector<DownloadObjectInfo>>(std::vector<DownloadObjectInfo>{
      {serverUrl() + "/a.bin", Local("a.bin").string(), 100},
      {"", Local("never.bin").string(), 5},
      {serverUrl() + "/small.bin", Local("small.bin").string(), 10000},
  });
  auto request = DownloadFilesRequest::DownloadFiles(list);
  std::vector<float> duringThird;
  ASSERT_TRUE(Run(request, [&] {
    if (!request->isDone() && request->downloadedObjects.size() == 1) duringThird.push_back(request->progress());
  }));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->downloadedObjects, (std::vector<DownloadObjectInfo>{(*list)[0], (*list)[2]}));
  EXPECT_FALSE(fs::exists(Local("never.bin")));
  ASSERT_FALSE(duringThird.empty());
  // Progress is divided by all three entries, including the skipped one. With one file finished
  // and the current one between 0 and 1, it lies between 1/3 and 2/3.
  for (float progress : duringThird) {
    EXPECT_GE(progress, 1.0f / 3.0f - 1e-6f);
    EXPECT_LE(progress, 2.0f / 3.0f + 1e-6f);
  }
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  // The sum is 100 + 10000; the 5 bytes given for the entry without a URL are not counted.
  EXPECT_EQ(request->DownloadedSize(), 10100);
}

TEST_F(DownloadTest, AListStopsAtTheFirstFailureAndCountsWhatIsOnDisk) {
  // One file at a time, as without prefetching: a prefetch would meet the dropped connection first
  // and request the entries after it (prefetch_test.cpp).
  OrvoABManager::DownloadPrefetch::Configure(1);
  files::WriteText(site() / "a.bin", Filler(100, 3));
  files::WriteText(site() / "b.bin", Filler(200, 4));
  files::WriteText(site() / "c.bin", Filler(400, 5));
  ServeWithDevServer({"--drop-after", "/c.bin=50,1"});
  auto request = DownloadFilesRequest::DownloadFiles(std::vector<DownloadObjectInfo>{
      {serverUrl() + "/a.bin", Local("a.bin").string(), 100},
      {serverUrl() + "/b.bin", Local("b.bin").string(), 200},
      {serverUrl() + "/c.bin", Local("c.bin").string(), 400},
      {serverUrl() + "/small.bin", Local("small.bin").string(), 10000},
  });
  ASSERT_TRUE(Run(request));
  // The list reports the failing file's own error with a prefix and the URL, so the caller can
  // tell which entry stopped it.
  EXPECT_EQ(request->error(), "下载文件失败:Connection closed before all data was received url:" + serverUrl() + "/c.bin");
  EXPECT_EQ(request->DownloadedSize(), 350) << "100 + 200 finished, 50 in the third file's temporary file";
  EXPECT_TRUE(RequestsFor(Log(), "/small.bin").empty()) << "entries after the failure are not attempted";
}

// A one-shot loopback server in a child process: it answers the first request with `response`
// (bytes exactly as given, in parts a few milliseconds apart, so that it spans frames) and exits. Some servers answer a range without
// Content-Length, with the body chunked; the dev server always sends the length.
class OneShotServer {
 public:
  // The socket is already listening before the fork, so a client may connect as soon as the
  // constructor returns; the connection waits in the backlog until the child accepts it.
  explicit OneShotServer(const std::string& response) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // then reads it back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("OneShotServer: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // The child gets its own copy of the response, so the caller's string need not outlive the
    // constructor. It leaves through _exit, which skips the exit handlers and destructors
    // inherited from the test process.
    pid_ = ::fork();
    if (pid_ == 0) {
      int connection = ::accept(listener, nullptr, nullptr);
      char buffer[4096];
      std::string head;
      // The blank line that ends the request head may be split between two reads, so the search
      // runs over everything received so far.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) ::_exit(1);
        head.append(buffer, static_cast<std::size_t>(got));
      }
      // A write may accept fewer bytes than offered, so the position advances by what was taken.
      // At 262144 bytes at most per round, an answer of about 2 MB needs at least nine rounds.
      for (std::size_t sent = 0; sent < response.size();) {
        ssize_t put = ::write(connection, response.data() + sent, std::min<std::size_t>(response.size() - sent, 262144));
        if (put <= 0) ::_exit(1);
        sent += static_cast<std::size_t>(put);
        ::usleep(20000);
      }
      ::close(connection);
      ::_exit(0);
    }
    ::close(listener);
  }
  // The child may still be blocked in accept or in its writes, so it is killed first; waitpid then
  // collects it and leaves no zombie.
  ~OneShotServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(DownloadTest, AResumedDownloadWithoutAnAnnouncedLengthNeverShowsMoreThanAll) {
  const std::size_t kept = 1024 * 1024;
  std::string rest = big.substr(kept);
  // The end of a Content-Range is inclusive, hence the minus one: bytes 1048576-3146504/3146505.
  // The total appears here alone, as no Content-Length is sent.
  std::string response = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(kept) + "-" +
                         std::to_string(big.size() - 1) + "/" + std::to_string(big.size()) +
                         "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // Each chunk is its size in hexadecimal, the data and a line break. The remaining 2097929 bytes
  // make 32 chunks of 65536 (\"10000\") and a last one of 777 (\"309\").
  for (std::size_t at = 0; at < rest.size(); at += 65536) {
    std::string chunk = rest.substr(at, 65536);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    response += size + chunk + "\r\n";
  }
  // The zero-length chunk marks the end of the body; without it the client would see a transfer
  // that was cut off.
  response += "0\r\n\r\n";
  OneShotServer server(response);
  fs::create_directories(work() / "out");
  files::WriteText(Temporary("big.bin"), big.substr(0, kept));
  auto request = DownloadFileRequest::Download(server.Url("/big.bin"), Local("big.bin").string(), static_cast<std::int64_t>(big.size()));
  float highest = 0;
  // The maximum is taken over every frame because a value above 1 could appear only midway and be
  // gone again once the request is done.
  ASSERT_TRUE(Run(request, [&] { highest = std::max(highest, request->progress()); }));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(ReadFileBytes(Local("big.bin")).value(), big);
  EXPECT_LE(highest, 1.0f) << "progress is a fraction of the whole file; highest seen " << highest;
}

TEST_F(DownloadTest, AnEmptyListCompletesWithAWarning) {
  // No server is started and Run is not called: with nothing to fetch, the request is complete on
  // return and reports this as a warning, not as an error.
  auto request = DownloadFilesRequest::DownloadFiles(std::vector<DownloadObjectInfo>{});
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().condition, "需要下载的文件为空,请添加后重试!");
  EXPECT_EQ(logged.back().type, LogType::Warning);
}

}  // namespace
}  // namespace tilehaven::test
