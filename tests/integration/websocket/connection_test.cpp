// Connection through Lua against the dev server's game endpoint: dispatch, sending, the
// heartbeat timer, the dead-socket check and how endings reach Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "connection_fixture.h"

namespace OrvoGameLuaFramework::test {
namespace {

using tilehaven::LogType;

// Drives one or more Lua connections against the local game endpoint and checks what Lua sees,
// frame by frame. Open starts a connection, Deliver waits in real time for queued socket events
// and runs one frame that hands them over, and Events reads and empties the notes the Lua handlers
// made. A frame passes at most one queued message per connection to Lua, so counts of events and
// of frames are both part of the expectations. The timers move with the manual clock at 30 frames
// a second, so 270 frames are 9 s. The registry has to exist before Open, which goes through
// WebSocketManager.Instance.
class LuaConnectionTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    InitRegistry();
  }
  std::string Status(const std::string& name) { return lua->Evaluate<std::string>("return tostring(" + name + ".conn.status)", "test"); }
  bool HasSocket(const std::string& name) { return lua->Evaluate<bool>("return " + name + ".conn.webSocket ~= nil", "test"); }
  // Delivers socket events frame by frame until Lua has noted `needle` (bounded).
  std::string EventsUntil(const std::string& needle) {
    // Needed where the number of events is not known in advance, for example when a close may or
    // may not already have come with the open. The wait's result is ignored on purpose: a frame
    // runs even when nothing came, because messages queued earlier and the timers need frames too.
    // With 100 rounds of at most 100 ms, the waiting ends after about 10 s, and the caller's
    // assertion then shows what was seen.
    std::string seen;
    for (int frame = 0; frame < 100 && seen.find(needle) == std::string::npos; ++frame) {
      tilehaven::WebSocketIo::AwaitPendingEvents(1, std::chrono::milliseconds(100));
      Frames(1);
      std::string events = Events();
      if (!events.empty()) seen += (seen.empty() ? "" : "|") + events;
    }
    return seen;
  }
};

// The head is two little-endian 32-bit fields, length and then opcode. In ff00000008000000616263
// the length claims 255 and the opcode is 8, yet the payload is just the three bytes 616263,
// "abc". The opcode 2f0c0000 is 0x0c2f, or 3119, the value of HEARTBEAT_PACKETS.
TEST_F(LuaConnectionTest, FramesReachLuaOnePerUpdateOldestFirst) {
  // Sent in this order: an empty payload, a length field that lies, a frame shorter than the
  // head, a heartbeat, a text message, then a burst of two.
  Open("game",
       "/game?raw=0000000007000000&raw=ff00000008000000616263&raw=010203&raw=000000002f0c0000"
       "&text=hello&burst=2");
  EXPECT_EQ(Status("game"), "Connecting");
  Deliver(7);  // open and six binary messages; the text message is no event
  EXPECT_EQ(Events(), "game open|game data 7  game") << "an empty payload is an empty string; the connection comes fourth";
  EXPECT_EQ(Status("game"), "Connected");
  // Six binary messages arrived and the delivering frame took one, which leaves five. The entries
  // are whole frames with the head still on, as the next check shows.
  EXPECT_EQ(lua->Evaluate<int>("return #game.conn.msgQueue", "test"), 5);
  EXPECT_EQ(lua->Evaluate<std::string>("return Show(game.conn.msgQueue[1])", "test"), "hex:ff00000008000000616263");

  std::vector<std::string> perFrame;
  for (int frame = 0; frame < 5; ++frame) {
    Frames(1);
    perFrame.push_back(Events());
  }
  EXPECT_EQ(perFrame, (std::vector<std::string>{"game data 8 abc game", "", "", "game data 1000 1 game", "game data 1000 2 game"}))
      << "the payload is everything after the head; a short frame and a heartbeat each use up their update";
  EXPECT_NE(LogText().find("websocket:game dropped a message of 3 bytes: shorter than the 8-byte frame head"), std::string::npos);
}

TEST_F(LuaConnectionTest, SendFramesTheBytesAndRefusesWhileNotConnected) {
  Open("game", "/game");
  // No frame has run since Open, so the status is still Connecting whatever the network has done.
  // The refusal goes to the console and names that status.
  Run("game.conn:Send(1, 'too early')");
  EXPECT_EQ(Console(LogType::Error), std::vector<std::string>{"send error websocket connect exception:Connecting"});
  Deliver(1);
  EXPECT_EQ(Events(), "game open");

  // Lua turns the escapes into the bytes 61 00 62 ff. Show prints them as hex because they are not
  // plain text, and the opcode survives because the echo includes the head.
  Run("game.conn:Send(4242, 'a\\0b\\255')");  // any bytes, a zero byte included
  Deliver(1);
  EXPECT_EQ(Events(), "game data 4242 hex:610062ff game") << "the server echoes the whole frame back";
}

// The connection's status and the socket's state differ here: the status changes when a frame
// delivers the close, while the socket is already closed. Send therefore gets past the status
// check and is refused by the socket, which leaves a file log record instead of the console error
// seen for a connection that is not connected.
TEST_F(LuaConnectionTest, ASendThatTheSocketRefusesIsAFileLogRecord) {
  Open("game", "/game?mode=silent&close=4002&after=1");
  Deliver(1);
  Run("game.conn:Send(9, 'last words')");
  // The server's close arrives and ends the socket; Lua has not heard of it yet.
  ASSERT_TRUE(tilehaven::WebSocketIo::AwaitPendingEvents(1, std::chrono::seconds(10)));
  // No frame may run between the wait and this call, or the close would be delivered and the
  // status would no longer be Connected.
  Run("game.conn:Send(9, 'too late')");
  EXPECT_EQ(Status("game"), "Connected");
  EXPECT_NE(
      LogText().find("消息发送异常:opcode:9 message:WebSocket " + Url("/game?mode=silent&close=4002&after=1") + " is not open (Closed)"),
      std::string::npos)
      << LogText();
  Frames(1);
  // The open was not read earlier, so both events appear. The space at the end comes from the
  // empty reason.
  EXPECT_EQ(Events(), "game open|game closed 4002 ");
}

TEST_F(LuaConnectionTest, TenSecondsOfSilenceDropTheSocketAndTheCloseReachesLuaLater) {
  Open("game", "/game?mode=silent");
  Deliver(1);
  EXPECT_EQ(Events(), "game open");
  // At 30 frames a second this stops just short of the 10 s limit. The loop below adds at most 6
  // frames, up to 303 or 10.1 s, and stops at the frame that drops the socket so that the close is
  // still undelivered for the checks after it.
  Frames(297);  // 9.9 s
  EXPECT_TRUE(HasSocket("game"));
  // Frame by frame to the one whose update times out: its socket can report only in a later poll.
  for (int frame = 0; frame < 6 && HasSocket("game"); ++frame) Frames(1);
  EXPECT_NE(LogText().find("长时间未收到心跳包,断开连接!game"), std::string::npos);
  EXPECT_FALSE(HasSocket("game")) << "the timeout closes and forgets the socket";
  EXPECT_EQ(Status("game"), "Connected") << "until the socket reports its close";
  // With the socket gone, Send is refused on the console although the status in the message reads
  // Connected.
  Run("game.conn:Send(1, 'x')");
  EXPECT_EQ(Console(LogType::Error), std::vector<std::string>{"send error websocket connect exception:Connected"});

  Deliver(1);
  EXPECT_EQ(Events(), "game closed 1000 ") << "the dropped socket's close still acts on the connection";
  EXPECT_EQ(Status("game"), "Disconnected");
}

TEST_F(LuaConnectionTest, HeartbeatsKeepTheConnectionAndNeverReachLua) {
  Open("game", "/game");  // the echo server answers a heartbeat with a heartbeat
  Deliver(1);
  EXPECT_EQ(Events(), "game open");
  // The longest silence is the 270 frames plus the one that delivers the echo, about 9.03 s and so
  // below the limit. Without the echoes the connection would be dropped in the second round.
  for (int round = 0; round < 3; ++round) {
    Frames(270);  // 9 s
    Run("game.conn:Send(OrvoGameLuaFramework.WebSocketManager.HEARTBEAT_PACKETS, '')");
    Deliver(1);
  }
  Frames(270);
  EXPECT_EQ(Events(), "");
  EXPECT_TRUE(HasSocket("game")) << "36 s connected, never 10 s without a message";
  EXPECT_EQ(LogText().find("长时间未收到心跳包"), std::string::npos);
}

TEST_F(LuaConnectionTest, CloseDiscardsTheFramesNotYetHandedToLua) {
  Open("game", "/game?burst=5");
  // The open and five messages arrive together. The frame hands over the open and message 1, so
  // four are waiting when Close empties the queue.
  Deliver(6);
  EXPECT_EQ(Events(), "game open|game data 1000 1 game");
  Run("game.conn:Close()");
  EXPECT_EQ(lua->Evaluate<int>("return #game.conn.msgQueue", "test"), 0);
  EXPECT_EQ(Status("game"), "Connected") << "Close leaves the status to the socket";
  Deliver(1);
  // Four leftover messages at one a frame would have shown up within these five frames.
  Frames(5);
  EXPECT_EQ(Events(), "game closed 1000 ") << "frames 2 to 5 never reach Lua";
}

TEST_F(LuaConnectionTest, TheEndingTheServerChoosesReachesLuaWithItsCodeAndReason) {
  struct Case {
    std::string query;
    bool send;  // the server ends after the first message it receives
    std::string closed;
  };
  std::vector<Case> cases = {
      {"close=4001&reason=bye", false, "closed 4001 bye"},
      {"close=1000", false, "closed 1000 "},
      {"close=4000&reason=%E5%86%8D%E8%A7%81", false, "closed 4000 再见"},
      {"close=4002&after=1", true, "closed 4002 "},
      {"drop=1", false, "closed 1006 connection lost: "},
  };
  int number = 0;
  for (const Case& c : cases) {
    // The registry refuses a name that is in use, and connections from earlier cases stay
    // registered. The name also tells this case's close from the repeated reports of earlier
    // connections that still hold an ended socket.
    std::string name = "c" + std::to_string(++number);
    Open(name, "/game?" + c.query);
    // Waits for the open alone. The close may already be queued or may still be on its way, hence
    // EventsUntil below.
    Deliver(1);
    if (c.send) Run(name + ".conn:Send(9, 'ping')");
    std::string events = EventsUntil(name + " closed");
    // A substring match, so the text after "connection lost: " is left open in the dropped case.
    EXPECT_NE(events.find(name + " " + c.closed), std::string::npos) << c.query << ": " << events;
    EXPECT_EQ(Status(name), "Disconnected") << c.query;
  }
  std::vector<std::string> console = Console(LogType::Log);
  EXPECT_NE(std::find(console.begin(), console.end(), "websocket:c1 closed code:4001 message:bye"), console.end());
}

TEST_F(LuaConnectionTest, ASocketThatEndedIsReportedClosedOnceASecondWhileItIsHeld) {
  Open("game", "/game?close=4001&reason=bye");
  Deliver(2);
  EXPECT_EQ(Events(), "game open|game closed 4001 bye");
  EXPECT_TRUE(HasSocket("game"));
  std::vector<int> reportFrames;
  // 300 frames are 10 s, so at least nine reports are expected. They carry 1000 and an empty
  // reason, not the 4001 the server sent, because they come from the periodic check and not from
  // the socket.
  for (int frame = 1; frame <= 300; ++frame) {
    Frames(1);
    std::string events = Events();
    if (events.empty()) continue;
    EXPECT_EQ(events, "game closed 1000 ");
    reportFrames.push_back(frame);
  }
  ASSERT_GE(reportFrames.size(), 9u);
  for (std::size_t i = 1; i < reportFrames.size(); ++i) {
    int gap = reportFrames[i] - reportFrames[i - 1];
    EXPECT_TRUE(gap == 30 || gap == 31) << "one report a second (30 frames), not " << gap;
  }
  Run("game.conn:Close()");
  Frames(60);
  EXPECT_EQ(Events(), "") << "a connection without a socket reports nothing";
}

TEST_F(LuaConnectionTest, AConnectionThatCannotOpenReportsAnErrorThenAClose) {
  // The port has to be read before the server goes, since Url asks the server for it.
  int port = server->port();
  server.reset();  // nothing listens there now
  Run("game = Client.Open('ws://127.0.0.1:" + std::to_string(port) + "/game', 'game')");
  Deliver(1);
  EXPECT_EQ(Events(), "game error");
  EXPECT_EQ(Status("game"), "Error");
  EXPECT_NE(LogText().find("websocket error:cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused"),
            std::string::npos);
  // One second of frames and one to spare. Exactly one close is expected, so a much longer run
  // would collect repeats.
  Frames(31);
  EXPECT_EQ(Events(), "game closed 1000 ") << "the dead-socket check turns the error into a close within a second";
  EXPECT_EQ(Status("game"), "Disconnected");
}

TEST_F(LuaConnectionTest, AnAddressThatIsNotAWebSocketAddressRaisesIntoLuaAndLeavesTheStatus) {
  Open("game", "/game");
  Deliver(1);
  EXPECT_EQ(Events(), "game open");
  struct Case {
    std::string url;
    std::string error;
  };
  // The first Connect drops the open socket before it rejects the address; the later rounds find
  // none to drop. No frame runs in the loop, so that one close stays queued until the Deliver
  // below.
  for (const Case& c : std::vector<Case>{{"not an address", "contains a space"},
                                         {"game.example/ws", "not an absolute address"},
                                         {"http://127.0.0.1/", "the scheme must be ws or wss"},
                                         {"ws://127.0.0.1:99999/", "not from 1 to 65535"}}) {
    Run("game.conn.url = '" + c.url + "'");
    std::string error = ErrorOf("game.conn:Connect()");
    EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
    EXPECT_FALSE(HasSocket("game")) << "the previous socket is closed and dropped first";
  }
  EXPECT_EQ(Status("game"), "Connected") << "unchanged until the old socket reports";
  Deliver(1);
  EXPECT_EQ(Events(), "game closed 1000 ");
}

TEST_F(LuaConnectionTest, ALuaErrorInAHandlerLosesThatFrameOnlyAndSparesTheOtherConnections) {
  // Has to run before Open: Register hands over the function that Client.OnData holds at that
  // moment, so a later replacement would not be called.
  Run(R"(
    function Client:OnData(opcode, payload)
      if self.name == 'bad' and payload == '1' then error('cannot handle ' .. payload) end
      events[#events + 1] = self.name .. ' data ' .. payload
    end
  )");
  Open("bad", "/game?burst=2");
  ASSERT_TRUE(tilehaven::WebSocketIo::AwaitPendingEvents(3, std::chrono::seconds(10)));
  Open("good", "/game?burst=2");  // opened once the first one's events wait, so theirs come after
  // The count includes the three events of the first connection that are still queued, so one
  // frame delivers both opens and offers message 1 to both connections. The handler of "bad"
  // raises, and "good" is still served in the same frame.
  Deliver(6);
  EXPECT_EQ(Events(), "bad open|good open|good data 1");
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_NE(Exceptions()[0].condition.find("cannot handle 1"), std::string::npos);
  EXPECT_NE(Exceptions()[0].stackTrace.find("OrvoGameLuaFramework.Connection.Update (bad)"), std::string::npos);
  Frames(1);
  EXPECT_EQ(Events(), "bad data 2|good data 2") << "the failed frame is not offered again";
}

TEST_F(LuaConnectionTest, EventsBeforeRegisterFunctionsChangeTheStatusAndReachNoLua) {
  // Uses the connection directly, without the Client table, so no handlers are registered. Status
  // and HasSocket look for a conn field and do not fit here.
  Run("bare = OrvoGameLuaFramework.WebSocketManager.Instance:OpenConnection('" + Url("/game?burst=2") + "', 'bare'); bare:Connect()");
  Deliver(3);
  // The delivering frame can take one of the two messages, so more frames are needed to empty the
  // queue.
  Frames(3);
  EXPECT_EQ(lua->Evaluate<std::string>("return tostring(bare.status)", "test"), "Connected");
  EXPECT_EQ(lua->Evaluate<int>("return #bare.msgQueue", "test"), 0) << "the frames were taken and dropped";
  EXPECT_TRUE(Exceptions().empty());
}

}  // namespace
}  // namespace OrvoGameLuaFramework::test
