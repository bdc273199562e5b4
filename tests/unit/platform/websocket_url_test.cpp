// WebSocket addresses: what is accepted, how it is taken apart, and what is refused with why.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/websocket/websocket_url.h"

namespace tilehaven {
namespace {

TEST(WebSocketUrlTest, AcceptedAddressesAreTakenApart) {
  struct Case {
    std::string url;
    bool secure;
    std::string host;
    int port;
    std::string target;
    bool address;
    std::string hostHeader;
  };
  for (const Case& c : std::vector<Case>{
           {"ws://127.0.0.1:8080/game?room=3", false, "127.0.0.1", 8080, "/game?room=3", true, "127.0.0.1:8080"},
           {"WSS://Game.Example.COM", true, "game.example.com", 443, "/", false, "game.example.com"},
           {"ws://game.example.com:80?x=1", false, "game.example.com", 80, "/?x=1", false, "game.example.com"},
           {"wss://[::1]:9443/a/b", true, "::1", 9443, "/a/b", true, "[::1]:9443"},
           {"ws://localhost/%E4%B8%AD", false, "localhost", 80, "/%E4%B8%AD", false, "localhost"},
       }) {
    WebSocketUrl parsed = ParseWebSocketUrl(c.url);
    EXPECT_EQ(parsed.secure, c.secure) << c.url;
    EXPECT_EQ(parsed.host, c.host) << c.url;
    EXPECT_EQ(parsed.port, c.port) << c.url;
    EXPECT_EQ(parsed.target, c.target) << c.url;
    EXPECT_EQ(parsed.hostIsAddress, c.address) << c.url;
    EXPECT_EQ(parsed.HostHeader(), c.hostHeader) << c.url;
  }
}

TEST(WebSocketUrlTest, AnythingElseIsRefusedNamingTheAddressAndTheReason) {
  struct Case {
    std::string url;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"", "no scheme"},
           {"/game", "no scheme"},
           {"http://127.0.0.1/", "the scheme must be ws or wss, not \"http\""},
           {"ws://", "it names no host"},
           {"ws://:80/", "it names no host"},
           {"ws://user@host/", "user info"},
           {"ws://host:/", "the port is empty"},
           {"ws://host:0/", "not from 1 to 65535"},
           {"ws://host:65536/", "not from 1 to 65535"},
           {"ws://host:8o/", "not a number"},
           {"ws://[::1/", "no closing bracket"},
           {"ws://[nonsense]/", "not an IPv6 address"},
           {"ws://::1/", "must stand in brackets"},
           {"ws://host/a#b", "fragment"},
           {"ws://host/a b", "space or a control character"},
           {"ws://host/\n", "space or a control character"},
       }) {
    try {
      ParseWebSocketUrl(c.url);
      ADD_FAILURE() << c.url << " was accepted";
    } catch (const std::invalid_argument& error) {
      std::string text = error.what();
      EXPECT_EQ(text.rfind("\"" + c.url + "\" is not a WebSocket address: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << c.url << ": " << text;
    }
  }
}

}  // namespace
}  // namespace tilehaven
