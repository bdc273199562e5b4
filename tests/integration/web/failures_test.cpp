// Web requests that fail: HTTP errors, dropped connections, refused data, timeouts and servers
// that are not there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/web/download_handler_file.h"
#include "platform/web/download_handler_script.h"
#include "platform/web/web_requests.h"
#include "support/dev_server.h"
#include "support/loopback_socket.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Provokes failures at each stage of a web request and checks the result, error text and response
// code that it ends with. Handlers that refuse or throw stand in for trouble on the receiving
// side, and raw loopback sockets for servers that stay silent or cannot be reached. The
// development server supplies error statuses, delays and dropped connections through its options.
// Most tests send a request, run it to its end with Finish and then read its state; the Head calls
// block and return their answer directly.
constexpr std::string_view kPatternPath = "/data/pattern.bin";

// Accepts bytes up to a limit, then refuses the chunk that would pass it.
class RefusingHandler : public DownloadHandlerScript {
 public:
  explicit RefusingHandler(std::size_t limit) : limit_(limit) {}
  std::size_t accepted = 0;
  int refusals = 0;
  // Counts calls that come after a false return; a transfer that really stopped leaves it at 0.
  int chunksAfterRefusal = 0;
  bool completed = false;

 protected:
  // A chunk is taken whole or not at all. With a limit of 10 and 8 bytes accepted, a chunk of 2
  // reaches 10 and passes, while a chunk of 3 would make 11 and is refused with accepted still at
  // 8.
  bool ReceiveData(const std::uint8_t*, std::size_t length) override {
    if (refusals > 0) ++chunksAfterRefusal;
    if (accepted + length > limit_) {
      ++refusals;
      return false;
    }
    accepted += length;
    return true;
  }
  void CompleteContent() override { completed = true; }

 private:
  std::size_t limit_;
};

// Refuses the body of HTTP errors, as the resumable download handler does.
class ErrorBodyRefuser : public DownloadHandlerScript {
 protected:
  // The status is known by the time body data arrives, so it can decide here: a 200 or even a 400
  // body is taken, a 404 body is refused.
  bool ReceiveData(const std::uint8_t*, std::size_t) override { return request()->responseCode() < 401; }
};

// Throws on its first chunk; a small buffer throws inside curl's callback, a large one at a
// frame's poll.
class ThrowingHandler : public DownloadHandlerScript {
 public:
  using DownloadHandlerScript::DownloadHandlerScript;

 protected:
  bool ReceiveData(const std::uint8_t*, std::size_t) override { throw std::runtime_error("disk full"); }
};

// A loopback socket that listens but never accepts: connections complete in the kernel and
// then hear nothing.
class SilentListener {
 public:
  // Close-on-exec keeps the socket out of programs started by this process, which could otherwise
  // hold the port open after the destructor.
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The port stays zero, so bind lets the kernel choose a free one and getsockname writes it
    // back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    // The kernel reports the port in network byte order; Url and port need it in host order.
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  std::string Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A loopback socket whose queue of connections is full: the kernel drops further SYNs, so a new
// connection attempt neither succeeds nor fails until the client gives up.
class FullListener {
 public:
  // Calling listen again on a listening socket changes its backlog, here from 8 down to 0. The
  // filler connections then take up what little room the queue has left, since nobody accepts
  // them.
  FullListener() {
    ::listen(listener_.fd(), 0);
    for (int& fd : fillers_) {
      // Non-blocking, because a connect whose SYN is dropped would otherwise hold up this
      // constructor.
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(listener_.port()));
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // in progress, or queued
    }
  }
  // The fillers have to stay open as long as the listener is in use, since they occupy the queue.
  // They close here, before the listener_ member is destroyed.
  ~FullListener() {
    for (int fd : fillers_) ::close(fd);
  }
  std::string Url(std::string_view path) const { return listener_.Url(path); }

 private:
  // As a member it is already bound and listening when the constructor body runs, so its
  // descriptor and port can be used there.
  SilentListener listener_;
  int fillers_[3] = {-1, -1, -1};
};

class FailuresTest : public WebTest {
 protected:
  // Calling this again destroys the earlier server first, so a reference from a previous call must
  // not be used afterwards.
  DevServer& Serve(std::vector<std::string> options = {}) {
    server_.emplace(root(), std::move(options));
    return *server_;
  }
  // Empty until Serve, because each test picks its own options and several need no such server.
  std::optional<DevServer> server_;
};

TEST_F(FailuresTest, HttpErrorStatusesGiveTheirStatusLine) {
  DevServer& server = Serve({"--status", "/broken.txt=500", "--status", "/gone.txt=503"});
  struct Case {
    std::string path;
    long code;
    std::string error;
  };
  for (const Case& item :
       {Case{"/broken.txt", 500, "HTTP/1.1 500 Internal Server Error"}, Case{"/gone.txt", 503, "HTTP/1.1 503 Service Unavailable"},
        Case{"/missing.txt", 404, "HTTP/1.1 404 Not Found"}}) {
    auto request = Sent(WebRequest::Get(server.Url(item.path)));
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->result(), WebRequestResult::ProtocolError) << item.path;
    // An HTTP error is a complete answer, so the code is the server's own, unlike the connection
    // failures below, which report 0.
    EXPECT_EQ(request->responseCode(), item.code) << item.path;
    EXPECT_EQ(request->error(), item.error);
    EXPECT_FALSE(request->text().empty()) << "the error body stays readable in memory";
  }
}

TEST_F(FailuresTest, ConnectionDroppedMidBodyFailsAndKeepsWhatArrived) {
  DevServer& server = Serve({"--drop-after", std::string(kPatternPath) + "=1500000,1"});
  std::filesystem::path target = folder / "pattern.part";
  auto request = Sent(WebRequest::GetToFile(server.Url(kPatternPath), target.string()));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->error(), "Connection closed before all data was received");
  // The status line came before the drop, so the code is 200 although the request failed; code 200
  // alone does not prove success.
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(ReadFile(target), pattern.substr(0, 1500000)) << "the bytes received stay for a resume";
  // The request is done but its handler is not: the handler counts as done only for a body that
  // arrived completely.
  EXPECT_FALSE(request->downloadHandler()->isDone());
}

TEST_F(FailuresTest, RemoveFileOnAbortDeletesThePartialFile) {
  DevServer& server = Serve({"--drop-after", std::string(kPatternPath) + "=1000,1"});
  std::filesystem::path target = folder / "pattern.part";
  auto handler = std::make_shared<DownloadHandlerFile>(target.string());
  // Set before the request is sent. The test above shows the other outcome, where the partial file
  // is kept.
  handler->SetRemoveFileOnAbort(true);
  auto request = WebRequest::Create(server.Url(kPatternPath));
  request->SetDownloadHandler(handler);
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_NE(request->error(), "");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(FailuresTest, RefusedChunkAbortsTheRequest) {
  DevServer& server = Serve();
  // Half the pattern lets some chunks through before the refusal, so the request fails in the
  // middle of a body and not at its start.
  auto handler = std::make_shared<RefusingHandler>(kPatternSize / 2);
  auto request = WebRequest::Create(server.Url(kPatternPath));
  request->SetDownloadHandler(handler);
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(request->error(), "Download handler refused the data");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(handler->refusals, 1);
  EXPECT_EQ(handler->chunksAfterRefusal, 0) << "nothing is handed over after the refusal";
  EXPECT_FALSE(handler->completed);
  EXPECT_LT(request->downloadedBytes(), kPatternSize) << "the transfer stopped";
}

TEST_F(FailuresTest, AThrowingHandlerFailsItsRequestOnly) {
  DevServer& server = Serve();
  // The two sizes reach the two places where the handler can throw; both must end with the same
  // result, the same text and one logged exception.
  for (std::size_t buffer : {std::size_t{4096}, DownloadHandlerScript::kDefaultReceiveBufferSize * 8}) {
    // Each pass expects exactly one exception, so the entry of the first pass must not be counted
    // in the second.
    logged.clear();
    auto request = WebRequest::Create(server.Url(kPatternPath));
    request->SetDownloadHandler(std::make_shared<ThrowingHandler>(buffer));
    request->Send();
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(request->error(), "Download handler failed: disk full");
    ASSERT_EQ(Exceptions().size(), 1u);
    // The log entry carries the request's URL, which tells a reader which download failed.
    EXPECT_NE(Exceptions()[0].condition.find(server.Url(kPatternPath)), std::string::npos);
  }
}

TEST_F(FailuresTest, RefusedErrorBodyReportsTheHttpStatus) {
  DevServer& server = Serve();
  auto request = WebRequest::Create(server.Url("/missing.ab"));
  // 404 is not below 401, so this handler returns false. That alone would give
  // DataProcessingError, as in RefusedChunkAbortsTheRequest, but the HTTP error takes precedence.
  request->SetDownloadHandler(std::make_shared<ErrorBodyRefuser>());
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
  EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found") << "the cause wins over the handler's refusal";
}

TEST_F(FailuresTest, HeadTimesOutAtItsBound) {
  DevServer& server = Serve({"--delay", "/hello.txt=20000"});
  // Without the bound the answer would be a 200, twenty seconds later.
  HeadResponse head = WebRequests::Head(server.Url("/hello.txt"), std::chrono::milliseconds(300));
  EXPECT_EQ(head.result, WebRequestResult::ConnectionError);
  EXPECT_EQ(head.error, "Request timeout");
  // No answer arrived, so the code is 0 and the length is -1, which stays distinct from a real
  // length of 0.
  EXPECT_EQ(head.responseCode, 0);
  EXPECT_EQ(head.contentLength, -1);
}

TEST_F(FailuresTest, HeadToASilentListenerTimesOut) {
  // The kernel completes the handshake by itself, so the connection succeeds and the bound has to
  // cover the wait for an answer as well.
  SilentListener listener;
  HeadResponse head = WebRequests::Head(listener.Url("/x.zip"), std::chrono::milliseconds(200));
  EXPECT_EQ(head.error, "Request timeout");
}

TEST_F(FailuresTest, RequestTimeoutEndsARunningRequest) {
  SilentListener listener;
  auto request = WebRequest::Get(listener.Url("/version.txt"));
  request->SetTimeout(std::chrono::milliseconds(200));
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->error(), "Request timeout");
}

// Without a time-out of their own, requests still give up: on a connection that never opens,
// and on a server that connects and then says nothing.
TEST_F(FailuresTest, TheTransferLimitsEndRequestsThatWouldWaitForEver) {
  // Both limits are shortened so that each of them ends one of the two requests within about a
  // second.
  TransferLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(300);
  limits.lowSpeedTime = std::chrono::seconds(1);
  WebRequests::SetTransferLimits(limits);
  FullListener full;
  SilentListener silent;
  // The full listener runs into connectTimeout after 300 ms, the silent one into lowSpeedTime
  // after 1 s without data. Both report the same text, so callers cannot tell the two apart by it.
  for (const std::string& url : {full.Url("/version.txt"), silent.Url("/version.txt")}) {
    auto request = Sent(WebRequest::Get(url));
    ASSERT_TRUE(Finish(request)) << url;
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError) << url;
    EXPECT_EQ(request->error(), "Request timeout") << url;
  }
  // A zero connect timeout is rejected with an exception and does not serve as a way to switch the
  // limit off.
  EXPECT_THROW(WebRequests::SetTransferLimits(TransferLimits{std::chrono::milliseconds(0), 1024, std::chrono::seconds(30)}),
               std::invalid_argument);
}

TEST_F(FailuresTest, NobodyListening) {
  // With no listener on the port the kernel refuses the connection at once, which gives a
  // different error from the timeouts above.
  int port = FreeLoopbackPort();
  auto request = Sent(WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/hello.txt"));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->error(), "Cannot connect to destination host");
  EXPECT_EQ(request->responseCode(), 0);
}

TEST_F(FailuresTest, UrlsThatCannotBeRequested) {
  struct Case {
    std::string url;
    std::string error;
  };
  // The scheme is valid but unsupported in the ftp case. The others fail as URLs: one has no
  // scheme, one names a foreign host for a local file and one has no host at all.
  for (const Case& item :
       {Case{"ftp://127.0.0.1/file", "Unsupported protocol"}, Case{"relative/path.txt", "Malformed URL"}, Case{"", "Malformed URL"},
        Case{"file://otherhost/etc/hosts", "Malformed URL"}, Case{"http://", "Malformed URL"}}) {
    auto request = Sent(WebRequest::Get(item.url));
    EXPECT_FALSE(request->isDone()) << "even a hopeless request completes in a frame, not inside Send";
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError) << item.url;
    EXPECT_EQ(request->error(), item.error) << item.url;
  }
}

}  // namespace
}  // namespace tilehaven::test
