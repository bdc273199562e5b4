// Starting and stopping tilehaven-devserver: the listen line, refusals, signals, closed input.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "support/child_process.h"
#include "support/curl_client.h"
#include "support/dev_server.h"
#include "support/loopback_socket.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// The message of the exception DevServer throws when the server does not start.
std::string StartFailure(const std::filesystem::path& root, std::vector<std::string> options) {
  // The server is a local of the try block, so one that does start is destroyed before the
  // function returns.
  try {
    DevServer server(root, std::move(options));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  // This text contains none of the expected messages, so an unexpected start fails the caller's
  // search.
  return "it started";
}

TEST(LifecycleTest, ListensOnTheRequestedPortAndSaysSo) {
  TemporaryFolder root;
  // The port is chosen beforehand, so the test can compare the server's report with a number it
  // knows.
  int port = FreeLoopbackPort();
  DevServer server(root.path(), {"--listen", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(port));
}

TEST(LifecycleTest, StopsWithExitCodeZeroOnSigtermAndSigint) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TemporaryFolder root;
    DevServer server(root.path());
    CurlClient client;
    EXPECT_EQ(client.Get(server.Url("/missing")).status, 404);  // leaves a kept-alive connection open
    // The client is still alive here, so its open connection must not hold up the exit.
    EXPECT_EQ(server.Stop(signal), 0);
  }
}

TEST(LifecycleTest, StopsWithExitCodeZeroWhenItsInputCloses) {
  TemporaryFolder root;
  DevServer server(root.path());
  CurlClient client;
  EXPECT_EQ(client.Get(server.Url("/missing")).status, 404);
  EXPECT_EQ(server.CloseInputAndWait(), 0);
  // The exit code alone would not show that the port was given up.
  EXPECT_FALSE(AcceptsConnections(server.port()));
}

TEST(LifecycleTest, RefusesToStartWithAClearMessage) {
  TemporaryFolder root;
  // Options for one start and a part of the message expected from it; the rest of the wording is
  // free.
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {{"--listen", "0.0.0.0:0"}, "'0.0.0.0' is not a loopback address"},
      {{"--listen", "192.168.1.10:8080"}, "'192.168.1.10' is not a loopback address"},
      {{"--listen", "[::]:0"}, "'::' is not a loopback address"},
      {{"--listen", "example.com:80"}, "'example.com' is not a loopback address"},
      {{"--listen", "127.0.0.1:70000"}, "the port must be a number from 0 to 65535"},
      {{"--listen", "127.0.0.1"}, "expected HOST:PORT"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--check-version"}, "--check-version needs a value"},
      {{"--check-version", (root / "none.json").string()}, "none.json: no such file"},
      {{"--status", "/a=99"}, "between 200 and 599"},
      {{"--status", "a=500"}, "PATH must start with '/'"},
      {{"--status", "/a=500,0"}, "TIMES must be at least 1"},
      {{"--drop-after", "/a=many"}, "'many' is not a non-negative integer"},
      {{"--flip-byte", "/a"}, "no '=' between PATH and value"},
      {{"--body", "/a=" + (root / "none.bin").string()}, "none.bin: no such file"},
      {{"--delay", "soon"}, "'soon' is not a non-negative integer"},
  };
  for (const Case& c : cases) {
    // Only the first option is shown, so several cases share a label such as --listen; the message
    // printed on failure tells them apart.
    SCOPED_TRACE(c.options.front());
    // The second StartFailure call runs only when the check fails, because the streamed text is
    // not evaluated otherwise.
    EXPECT_NE(StartFailure(root.path(), c.options).find(c.message), std::string::npos) << StartFailure(root.path(), c.options);
  }
  EXPECT_NE(StartFailure(root / "absent", {}).find("absent: not an existing directory"), std::string::npos);
}

TEST(LifecycleTest, RefusesAPortThatIsTaken) {
  TemporaryFolder root;
  // It stays alive until the end of the test, which keeps the port taken during the second start.
  DevServer first(root.path());
  std::string failure = StartFailure(root.path(), {"--listen", "127.0.0.1:" + std::to_string(first.port())});
  EXPECT_NE(failure.find("cannot listen on http://127.0.0.1:" + std::to_string(first.port())), std::string::npos) << failure;
}

// A descriptor limit that leaves the process room for `spare` more, counting from its highest
// low descriptor (inherited stray ones far up are ignored).
void LimitDescriptors(pid_t pid, int spare) {
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    if (fd < 64) highest = std::max(highest, fd);
  }
  // The limit is one more than the highest number allowed. With 11 as the highest descriptor and 2
  // spare it is 14, which leaves 12 and 13 for new ones, besides any gaps below.
  rlimit limit{static_cast<rlim_t>(highest + 1 + spare), static_cast<rlim_t>(highest + 1 + spare)};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
}

// The caller owns the descriptor and must close it. A failed connect is recorded as a test
// failure, but the descriptor is returned all the same.
int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(LifecycleTest, OutOfDescriptorsItRetriesAcceptingCalmlyAndServesAgainAfterwards) {
  TemporaryFolder root;
  DevServer server(root.path());
  {
    // One exchange first, so that the server has done everything once with descriptors to spare
    // (a sanitizer's first type check of a session needs a pipe, for one).
    CurlClient warmUp;
    EXPECT_EQ(warmUp.Get(server.Url("/missing")).status, 404);
  }
  // Set only after the warm-up exchange; two spare descriptors are far fewer than the twelve
  // clients that follow.
  LimitDescriptors(server.pid(), 2);
  std::vector<int> clients;
  // The kernel completes these connections in the listen queue, so connect succeeds even while the
  // server cannot accept.
  for (int i = 0; i < 12; ++i) clients.push_back(ConnectTo(server.port()));  // queued by the kernel
  // Gives the server time to fail and retry several times while the clients still hold their
  // connections.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Once the clients are gone the server can free their descriptors, and the next request shows
  // that it has recovered without a restart.
  for (int fd : clients) ::close(fd);

  CurlClient client;
  auto got = client.Get(server.Url("/missing"));
  EXPECT_EQ(got.status, 404) << got.curl_error << "\n" << server.ErrorOutput().substr(0, 2000);
  std::string errors = server.ErrorOutput();
  // Each line of error output counts as one failed accept.
  auto failures = std::count(errors.begin(), errors.end(), '\n');
  EXPECT_GT(failures, 0) << "the limit should have made accepting fail";
  // A loop without a pause would write far more than 100 lines in half a second, so the bound need
  // not match the exact length of the pause.
  EXPECT_LT(failures, 100) << "a failed accept is retried after a pause, not at once:\n" << errors.substr(0, 400);
}

TEST(LifecycleTest, HelpPrintsTheUsageAndExits) {
  // Started as a plain child process, because with --help the program prints its usage and ends
  // instead of listening as DevServer expects.
  ChildProcess help(Executable("tilehaven-devserver"), {"--help"});
  std::optional<std::string> first_line = help.ReadLine(std::chrono::seconds(30));
  ASSERT_TRUE(first_line);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(first_line->rfind("usage: tilehaven-devserver", 0), 0u);
  EXPECT_EQ(help.Wait(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace tilehaven::test
