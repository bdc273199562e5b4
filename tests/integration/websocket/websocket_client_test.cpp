// The platform's WebSocket client on its own: delivery in the frame's poll, how each kind of
// ending is reported, limits, TLS verification, and that it starts no thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "support/dev_server.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

using namespace std::chrono_literals;

// Accepts TCP connections into its backlog and never answers: a server that hangs.
class SilentListener {
 public:
  // The port is left at zero, so the kernel picks a free one, and getsockname reads the choice
  // back for Url. Nothing ever calls accept: the kernel completes the TCP handshake from the
  // backlog, so a client gets a connected socket but no reply to its upgrade request.
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd_); }
  std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/game"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Tests drive the client in two steps: AwaitPendingEvents lets network events queue up, and a
// frame then runs the handlers, which append text to `events`. A test that skips the frame sees
// nothing in `events`.
class WebSocketClientTest : public test::EngineTest {
 protected:
  // Makes a client whose handlers note each event in `events`.
  std::unique_ptr<WebSocketClient> Client(const std::string& url, const WebSocketSettings& settings = WebSocketSettings::Defaults()) {
    auto client = std::make_unique<WebSocketClient>(url, settings);
    // The handlers capture the fixture and not the client, so they can still run after a test has
    // dropped its client. A close without a reason leaves a trailing space, as in "closed 1000 ".
    client->SetHandlers({
        [this] { events.push_back("open"); },
        [this](std::vector<std::uint8_t> message) { events.push_back("binary " + std::to_string(message.size())); },
        [this](std::uint16_t code, const std::string& reason) { events.push_back("closed " + std::to_string(code) + " " + reason); },
        [this](const std::string& error) { events.push_back("error " + error); },
    });
    return client;
  }
  // Waits for `count` events and runs the frame that delivers them; returns what arrived.
  std::vector<std::string> Deliver(std::size_t count) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a timeout the frame still runs and the caller
    // compares whatever arrived.
    EXPECT_TRUE(WebSocketIo::AwaitPendingEvents(count, 10s)) << WebSocketIo::pendingEvents() << " of " << count;
    Frames(1);
    // Leaves `events` empty, so the next call returns only what came after this one.
    return std::exchange(events, {});
  }
  void StartServer(std::vector<std::string> options = {"--game"}) { server = std::make_unique<test::DevServer>("", std::move(options)); }

  std::vector<std::string> events;
  std::unique_ptr<test::DevServer> server;
};

TEST_F(WebSocketClientTest, HandlersRunOnlyInTheFramesPollInTheOrderOfTheEvents) {
  StartServer();
  auto client = Client(server->WebSocketUrl("/game?burst=3&size=100&fragment=30"));
  client->Open();
  // Four events: the open and the three messages of the burst.
  ASSERT_TRUE(WebSocketIo::AwaitPendingEvents(4, 10s));
  EXPECT_TRUE(events.empty()) << "nothing is delivered between frames";
  // The client already counts as open although its open handler has not run yet; the state runs
  // ahead of the delivery.
  EXPECT_TRUE(client->isOpen());
  EXPECT_EQ(client->extensions(), "permessage-deflate; client_max_window_bits=15") << "offered and agreed";
  Frames(1);
  // Each message arrives as 108 bytes for size=100. With fragment=30 it cannot have come in one
  // piece, so a single "binary 108" per message shows that the parts were joined before delivery.
  EXPECT_EQ(events, (std::vector<std::string>{"open", "binary 108", "binary 108", "binary 108"})) << "fragments arrive joined";
}

TEST_F(WebSocketClientTest, WithoutDeflateMessagesStillFlowBothWays) {
  StartServer();
  auto client = Client(server->WebSocketUrl("/game?deflate=0"));
  client->Open();
  Deliver(1);
  EXPECT_EQ(client->extensions(), "");
  // 70000 bytes is more than the 16-bit length field of a WebSocket frame can express (65535), so
  // a message sent as one frame needs the 64-bit form.
  client->Send(std::vector<std::uint8_t>(70000, 'x'));
  EXPECT_EQ(Deliver(1), std::vector<std::string>{"binary 70000"});
}

TEST_F(WebSocketClientTest, EachWayOfEndingIsReportedOnce) {
  StartServer();
  SilentListener hanging;
  int refusedPort = test::DevServer("", {}).port();  // stopped again at once: nothing listens there
  WebSocketSettings quick = WebSocketSettings::Defaults();
  quick.connectTimeout = 300ms;
  WebSocketSettings small = WebSocketSettings::Defaults();
  small.maxMessageSize = 1000;
  // `ending` is compared as a prefix, which lets a case leave out text that depends on the system,
  // such as whatever follows "connection lost: ". With `closeAtOnce` the client ends the
  // connection itself.
  struct Case {
    std::string url;
    WebSocketSettings settings;
    bool closeAtOnce;
    std::string ending;
  };
  // A connection that never got through its upgrade ends in "error", unless the client itself gave
  // up, which is "closed 1006". Code 1006 is reserved by the protocol for endings without a close
  // frame, so it is made up locally and never received.
  std::vector<Case> cases = {
      {server->WebSocketUrl("/game?close=4001&reason=bye"), WebSocketSettings::Defaults(), false, "closed 4001 bye"},
      {server->WebSocketUrl("/game?close=1000"), WebSocketSettings::Defaults(), false, "closed 1000 "},
      {server->WebSocketUrl("/game?drop=1"), WebSocketSettings::Defaults(), false, "closed 1006 connection lost: "},
      {server->WebSocketUrl("/game?burst=1&size=2000"), small, false, "closed 1009 an incoming message exceeded 1000 bytes"},
      {server->WebSocketUrl("/game"), WebSocketSettings::Defaults(), true, "closed 1000 "},
      {hanging.Url(), WebSocketSettings::Defaults(), true, "closed 1006 closed while connecting"},
      {hanging.Url(), quick, false, "error connecting to " + hanging.Url() + " timed out after 0.3 s"},
      {"ws://127.0.0.1:" + std::to_string(refusedPort) + "/", WebSocketSettings::Defaults(), false,
       "error cannot connect to 127.0.0.1:" + std::to_string(refusedPort) + ": Connection refused"},
      {server->WebSocketUrl("/game?nonsense=1"), WebSocketSettings::Defaults(), false,
       "error the server refused the WebSocket upgrade of " + server->WebSocketUrl("/game?nonsense=1") + ": HTTP 400 Bad Request"},
  };
  for (const Case& c : cases) {
    auto client = Client(c.url, c.settings);
    client->Open();
    if (c.closeAtOnce) {
      // The silent listener never lets a connection open, so waiting for the open event there
      // would run into the 10 s limit and fail.
      if (c.url != hanging.Url()) Deliver(1);  // open first
      events.clear();
      client->Close();
      EXPECT_FALSE(client->isOpen());
    }
    std::vector<std::string> seen;
    // Collects events until the latest one is an ending; an "open" or "binary" before it keeps the
    // loop going. At 200 ms a frame, 50 frames bound the wait to about 10 s, and a wait that times
    // out just uses up one frame.
    for (int frame = 0;
         frame < 50 && (seen.empty() || seen.back().rfind("closed", 0) != 0) && (seen.empty() || seen.back().rfind("error", 0) != 0);
         ++frame) {
      WebSocketIo::AwaitPendingEvents(1, 200ms);
      Frames(1);
      for (std::string& event : std::exchange(events, {})) seen.push_back(event);
    }
    ASSERT_FALSE(seen.empty()) << c.url;
    // rfind with position 0 can match only at the start, so a result of 0 means that the event
    // begins with the expected ending.
    EXPECT_EQ(seen.back().rfind(c.ending, 0), 0u) << c.url << ": " << seen.back();
    EXPECT_EQ(client->state(), WebSocketState::Closed) << c.url;
    // Extra frames give a second ending the chance to show up before the check that there is none.
    Frames(3);
    EXPECT_TRUE(events.empty()) << "one ending only: " << c.url;
    EXPECT_THROW(client->Send({1}), std::runtime_error);
  }
  // Each client went out of scope at the end of its iteration, so a socket still counted here
  // would have outlived both its ending and its client.
  EXPECT_EQ(WebSocketIo::liveSockets(), 0u);
}

TEST_F(WebSocketClientTest, ADroppedClientClosesAndStillReportsTheClose) {
  StartServer();
  auto client = Client(server->WebSocketUrl("/game"));
  client->Open();
  Deliver(1);
  // Destroying an open client has to start a normal close, and its handlers must stay usable until
  // that close is delivered in a later frame.
  client.reset();
  EXPECT_EQ(Deliver(1), (std::vector<std::string>{"closed 1000 "}));
  EXPECT_EQ(WebSocketIo::liveSockets(), 0u);
}

TEST_F(WebSocketClientTest, MisuseIsRefusedAtOnce) {
  EXPECT_THROW(WebSocketClient("http://127.0.0.1/"), std::invalid_argument);
  // No result of this connection is awaited and no frame runs, so the second Open is refused
  // whatever becomes of the first attempt on port 1.
  auto client = Client("ws://127.0.0.1:1/");
  EXPECT_THROW(client->Send({1}), std::runtime_error) << "not open yet";
  client->Open();
  EXPECT_THROW(client->Open(), std::logic_error);
}

// Linux keeps one directory per thread of the process in /proc/self/task, so counting the entries
// counts the threads.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST_F(WebSocketClientTest, ConnectingToAnAddressStartsNoThread) {
  StartServer();
  std::size_t before = ThreadCount();
  // The URL holds a numeric address, so no host name has to be looked up. The 51 events awaited
  // below are the open and the 50 messages.
  auto client = Client(server->WebSocketUrl("/game?burst=50"));
  client->Open();
  Deliver(51);
  client->Close();
  Deliver(1);
  EXPECT_EQ(ThreadCount(), before);
}

class SecureWebSocketTest : public WebSocketClientTest {
 protected:
  // The first thing a connection reports; it is closed again and its ending awaited.
  std::string Outcome(const std::string& url, const WebSocketSettings& settings) {
    auto client = Client(url, settings);
    client->Open();
    std::vector<std::string> seen = Deliver(1);
    // After a failed handshake the client is not open and there is no further event to wait for.
    // After a success the close is consumed here, or it would turn up as the first event of the
    // next Outcome call.
    if (client->isOpen()) {
      client->Close();
      Deliver(1);
    }
    return seen.empty() ? "" : seen.front();
  }
  WebSocketSettings Trusting(const std::filesystem::path& ca) {
    WebSocketSettings settings = WebSocketSettings::Defaults();
    settings.caFile = ca.string();
    return settings;
  }
  test::TemporaryFolder folder;
};

TEST_F(SecureWebSocketTest, APeerIsAcceptedOnlyWithATrustedCertificateForItsName) {
  // The test never creates ca.pem itself; it is the server, started with this path, that has to
  // provide it. Trusting(ca) is therefore of use only after StartServer.
  std::filesystem::path ca = folder / "ca.pem";
  StartServer({"--tls", ca.string()});
  std::string url = server->WebSocketUrl("/game");
  ASSERT_EQ(url.rfind("wss://127.0.0.1:", 0), 0u);
  EXPECT_EQ(Outcome(url, Trusting(ca)), "open");
  EXPECT_EQ(Outcome("wss://localhost:" + std::to_string(server->port()) + "/game", Trusting(ca)), "open") << "by name, with SNI";
  // Same server and certificate as before; only the CA setting is missing, so the refusal comes
  // from the unknown issuer and not from the name.
  EXPECT_EQ(Outcome(url, WebSocketSettings::Defaults()), "error the TLS certificate of 127.0.0.1:" + std::to_string(server->port()) +
                                                             " is not trusted: unable to get local issuer certificate");
  EXPECT_EQ(Outcome(url, Trusting(folder / "missing.pem")).rfind("error cannot read the CA file " + (folder / "missing.pem").string(), 0),
            0u);
}

TEST_F(SecureWebSocketTest, ACertificateForAnotherNameIsRefused) {
  std::filesystem::path ca = folder / "ca.pem";
  StartServer({"--tls", ca.string(), "--tls-host", "localhost"});
  EXPECT_EQ(Outcome(server->WebSocketUrl("/game"), Trusting(ca)),
            "error the TLS certificate of 127.0.0.1:" + std::to_string(server->port()) + " is not trusted: IP address mismatch");
  EXPECT_EQ(Outcome("wss://localhost:" + std::to_string(server->port()) + "/game", Trusting(ca)), "open");
}

}  // namespace
}  // namespace tilehaven
