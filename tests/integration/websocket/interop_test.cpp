// Our WebSocket client against servers we did not write: the Python websockets library and
// Autobahn. The servers report what they negotiated and received, so the assertions are made
// from their side as well as ours.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "support/child_process.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The peer's pattern: byte i of message `seed` is (i * 7 + seed) mod 251.
Bytes Pattern(std::size_t size, int seed) {
  Bytes bytes(size);
  // With seed 1, byte 0 is 1 and byte 36 is 253 mod 251, or 2. The pattern repeats after 251
  // bytes, which divides neither 1000 nor a power of two, so pieces of such sizes that are lost or
  // swapped change the result.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 251);
  return bytes;
}

// tests/fixtures/websocket/peer_server.py, under Debian's own Python (where the packages are).
class PeerServer {
 public:
  // Returns once the server has said it is listening, so a client may connect right after. The
  // port comes from that first line, as in "listening on 40000", where the number starts at
  // character 13. A missing or different line throws with the server's error output, which fails
  // the test with a cause.
  explicit PeerServer(std::vector<std::string> options)
      : process_(std::make_unique<test::ChildProcess>("/usr/bin/python3", Arguments(std::move(options)))) {
    std::optional<std::string> line = process_->ReadLine(30s);
    if (!line || line->rfind("listening on ", 0) != 0) {
      throw std::runtime_error("peer_server.py did not start: " + line.value_or("(no output)") + "\n" + process_->ErrorOutput());
    }
    port_ = std::stoi(line->substr(13));
  }
  std::string Url(const std::string& scheme, const std::string& target) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + target;
  }
  int port() const { return port_; }
  // The next event the server reported.
  nlohmann::json Next() {
    // Blocks for up to 10 s. Reports come in order and are consumed one at a time, so a test has
    // to read the ones it does not need before it reaches the one it does.
    std::optional<std::string> line = process_->ReadLine(10s);
    if (!line) throw std::runtime_error("peer_server.py ended: " + process_->ErrorOutput());
    return nlohmann::json::parse(*line);
  }

 private:
  static std::vector<std::string> Arguments(std::vector<std::string> options) {
    // The script path comes first because Python passes what follows it on to the script.
    options.insert(options.begin(), (test::FixturesDir() / "websocket" / "peer_server.py").string());
    return options;
  }
  std::unique_ptr<test::ChildProcess> process_;
  int port_ = 0;
};

class InteropTest : public test::EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // The clients of a test write to the same events and messages, without a name, so a test with
  // several clients has to clear events between them. The handlers hold a pointer to the fixture;
  // the tests keep their clients in local variables, which go before it does. Handlers are set
  // before the caller can call Open, so the first event is not missed.
  std::unique_ptr<WebSocketClient> Client(const std::string& url, const WebSocketSettings& settings = WebSocketSettings::Defaults()) {
    auto client = std::make_unique<WebSocketClient>(url, settings);
    client->SetHandlers({
        [this] { events.push_back("open"); },
        [this](Bytes message) { messages.push_back(std::move(message)); },
        [this](std::uint16_t code, const std::string& reason) { events.push_back("closed " + std::to_string(code) + " " + reason); },
        [this](const std::string& error) { events.push_back("error " + error); },
    });
    return client;
  }
  void Deliver(std::size_t count) {
    // A failed assertion leaves this function but not the test, so the checks after a failed
    // Deliver still run and may fail as well.
    ASSERT_TRUE(WebSocketIo::AwaitPendingEvents(count, 10s)) << WebSocketIo::pendingEvents() << " of " << count;
    Frames(1);
  }
  std::unique_ptr<PeerServer> Peer(std::vector<std::string> options = {}) {
    // Names the library under test for every peer, ahead of the test's own options.
    options.insert(options.begin(), {"--library", GetParam()});
    return std::make_unique<PeerServer>(options);
  }

  std::vector<std::string> events;
  std::vector<Bytes> messages;
};

TEST_P(InteropTest, DeflateIsOfferedWithOurParametersAndMessagesGoCompressedBothWays) {
  auto peer = Peer();
  auto client = Client(peer->Url("ws", "/?send=5000&send=70000"));
  client->Open();
  Deliver(3);  // the sockets only move while the test services them, so the peer reports after
  EXPECT_EQ(events, std::vector<std::string>{"open"});
  nlohmann::json open = peer->Next();
  EXPECT_EQ(open["offer"], "permessage-deflate; server_max_window_bits=15; client_max_window_bits=15");
  ASSERT_TRUE(open["agreed"].is_string());
  std::string agreed = open["agreed"];
  // The server may answer with its own parameters, so only the extension's name is fixed. Its full
  // answer must still equal what the client believes was agreed.
  EXPECT_EQ(agreed.rfind("permessage-deflate", 0), 0u) << agreed;
  EXPECT_EQ(client->extensions(), agreed);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Pattern(5000, 0));
  EXPECT_EQ(messages[1], Pattern(70000, 1));

  // From 8 bytes to 1 MiB, to show that even a tiny message is sent compressed. The seed 9 differs
  // from the 0 and 1 of the server's messages, so an old message cannot pass for the echo.
  for (std::size_t size : {std::size_t{8}, std::size_t{64}, std::size_t{16384}, std::size_t{1 << 20}}) {
    client->Send(Pattern(size, 9));
    Deliver(1);
    EXPECT_EQ(messages.back(), Pattern(size, 9)) << "the echo of " << size << " bytes";
    nlohmann::json received = peer->Next();
    EXPECT_EQ(received["size"], size);
    EXPECT_EQ(received["compressed"], true) << "a message of " << size << " bytes";
  }
}

TEST_P(InteropTest, ServersThatDeclineDeflateExchangeUncompressedMessages) {
  auto peer = Peer({"--no-deflate"});
  auto client = Client(peer->Url("ws", "/?send=3000"));
  client->Open();
  Deliver(2);
  // The offer is made before the server can decline, so the peer still reports it. Agreed is null
  // on its side and the extensions string is empty on ours.
  nlohmann::json open = peer->Next();
  EXPECT_TRUE(open["offer"].is_string()) << "offered all the same";
  EXPECT_TRUE(open["agreed"].is_null());
  EXPECT_EQ(client->extensions(), "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Pattern(3000, 0));
  client->Send(Pattern(64, 4));
  Deliver(1);
  EXPECT_EQ(messages.back(), Pattern(64, 4));
  EXPECT_EQ(peer->Next()["compressed"], false);
}

TEST_P(InteropTest, FragmentedAndUncompressedMessagesFromTheServerArriveWhole) {
  auto peer = Peer();
  // Autobahn sends these uncompressed on a connection with deflate (plain=1); the websockets
  // library compresses every message and ignores it.
  auto client = Client(peer->Url("ws", "/?send=10000&send=300&plain=1&fragment=1000"));
  client->Open();
  // Counts the open and two whole messages. Fragments are no events of their own, however many the
  // server sends.
  Deliver(3);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Pattern(10000, 0));
  EXPECT_EQ(messages[1], Pattern(300, 1));
}

TEST_P(InteropTest, CloseCodesAndReasonsTravelBothWays) {
  auto peer = Peer();
  // The reason is percent-encoded UTF-8, three bytes for each of the two characters, and has to
  // come out as the same text.
  auto closedByServer = Client(peer->Url("ws", "/?close=4001&reason=%E5%86%8D%E8%A7%81"));
  closedByServer->Open();
  Deliver(2);
  EXPECT_EQ(events, (std::vector<std::string>{"open", "closed 4001 再见"}));
  peer->Next();  // its open
  EXPECT_EQ(peer->Next()["code"], 4001);

  // The second client reports into the same list, so the first one's events have to go. The peer's
  // reports continue in one sequence too: open and closed of the first connection, then those of
  // the second.
  events.clear();
  auto closedByUs = Client(peer->Url("ws", "/"));
  closedByUs->Open();
  Deliver(1);
  closedByUs->Close();
  Deliver(1);
  EXPECT_EQ(events, (std::vector<std::string>{"open", "closed 1000 "}));
  peer->Next();  // its open
  // The server's view: it received 1000 from our Close, which was called without a code.
  nlohmann::json closed = peer->Next();
  EXPECT_EQ(closed["event"], "closed");
  EXPECT_EQ(closed["code"], 1000);
}

TEST_P(InteropTest, WssNeedsATrustedCertificateForTheNameConnectedTo) {
  test::TemporaryFolder folder;
  std::filesystem::path ca = folder / "ca.pem";
  // The peer gets the path of a file in a fresh folder and issues its certificate for localhost.
  // Peer returns after the listening line, and the clients that use ca.pem are made after that.
  auto peer = Peer({"--tls", ca.string(), "--tls-host", "localhost"});
  WebSocketSettings trusting = WebSocketSettings::Defaults();
  trusting.caFile = ca.string();
  std::string endpoint = "127.0.0.1:" + std::to_string(peer->port());

  auto verified = Client("wss://localhost:" + std::to_string(peer->port()) + "/?send=100", trusting);
  verified->Open();
  Deliver(2);
  EXPECT_EQ(events, std::vector<std::string>{"open"});
  EXPECT_EQ(messages.at(0), Pattern(100, 0));
  // The close is delivered before events is cleared, so it cannot land among the errors compared
  // below.
  verified->Close();
  Deliver(1);

  events.clear();
  // Each failure changes one thing: this client trusts the CA but connects by address, the next
  // uses the right name but default settings without the CA. Delivering after each Open fixes the
  // order of the two errors.
  auto wrongName = Client(peer->Url("wss", "/"), trusting);
  wrongName->Open();
  Deliver(1);
  auto unknownCa = Client("wss://localhost:" + std::to_string(peer->port()) + "/");
  unknownCa->Open();
  Deliver(1);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "error the TLS certificate of " + endpoint + " is not trusted: IP address mismatch",
                        "error the TLS certificate of localhost:" + std::to_string(peer->port()) +
                            " is not trusted: unable to get local issuer certificate",
                    }));
}

// Runs each test above once per library; the value becomes the peer's --library option.
INSTANTIATE_TEST_SUITE_P(Peers, InteropTest, ::testing::Values("websockets", "autobahn"));

}  // namespace
}  // namespace tilehaven
