// WebSocketManager through Lua: Init, unique names, pause and resume, destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "platform/scene_object.h"

namespace OrvoGameLuaFramework::test {
namespace {

using tilehaven::LogType;

// Checks the registry that owns the connections by name, together with what application pause and
// destruction do to them. Tests open connections through the Lua client, then pause, resume or
// destroy the registry from C++ and look at both the sockets and the events Lua noted. Dropping a
// socket takes effect at once, while its close arrives through a later frame, so the two are
// checked separately. Pause length is measured on a local clock that has nothing to do with frame
// time.
class RegistryTest : public ConnectionTest {
 protected:
  // A local clock the test moves by hand.
  void UseManualLocalClock() {
    // The function reads the field on every call, so adding to localSeconds is enough to move the
    // clock.
    WebSocketManager::SetLocalClock([this] { return localSeconds; });
  }
  bool HasSocket(const std::string& name) { return lua->Evaluate<bool>("return " + name + ".conn.webSocket ~= nil", "test"); }
  void OpenBoth() {
    // Opened one after the other, so the order of the two opens is certain.
    Open("a", "/game");
    Deliver(1);
    Open("b", "/game");
    Deliver(1);
    EXPECT_EQ(Events(), "a open|b open");
  }
  // The events in sorted order: two sockets report in whatever order the network gives.
  std::string SortedEvents() {
    return lua->Evaluate<std::string>("local copy = {unpack(events)}; table.sort(copy); events = {}; return table.concat(copy, '|')",
                                      "test");
  }

  double localSeconds = 63'900'000'000.0;  // some day in 2025
};

TEST_F(RegistryTest, InitMakesOnePersistentRegistryAndARepeatIsAConsoleError) {
  EXPECT_TRUE(lua->Evaluate<bool>("return OrvoGameLuaFramework.WebSocketManager.Instance == nil", "test"));
  EXPECT_EQ(lua->Evaluate<int>("return OrvoGameLuaFramework.WebSocketManager.HEARTBEAT_PACKETS", "test"), 3119);
  InitRegistry();
  tilehaven::SceneObject* object = engine->FindObject("WebSocketManager");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->keptAcrossSceneChanges());
  EXPECT_TRUE(lua->Evaluate<bool>("return OrvoGameLuaFramework.WebSocketManager.Instance.sceneObject.name == 'WebSocketManager'", "test"));
  // The repeat leaves one console error and adds no second object to the engine.
  InitRegistry();
  EXPECT_EQ(Console(LogType::Error).size(), 1u);
  EXPECT_NE(Console(LogType::Error)[0].find("already been initialised"), std::string::npos);
  EXPECT_EQ(engine->objects().size(), 2u) << "the test's Lua host and the one registry";
}

TEST_F(RegistryTest, NamesAreUniqueExactlyAndFreeAgainAfterCloseConection) {
  InitRegistry();
  Run("manager = OrvoGameLuaFramework.WebSocketManager.Instance; first = manager:OpenConnection('" + Url("/game") + "', 'game')");
  EXPECT_EQ(ErrorOf("manager:OpenConnection('" + Url("/game") + "', 'game')"),
            "WebSocketManager.OpenConnection: a connection named \"game\" already exists; close it with CloseConection first");
  Run("other = manager:OpenConnection('" + Url("/game") + "', 'Game')");
  EXPECT_EQ(Registry().connections.size(), 2u) << "names differing in case are different servers";
  // The unknown name is accepted and removes nothing: the count goes from two to one.
  Run("manager:CloseConection('game'); manager:CloseConection('nobody')");
  EXPECT_EQ(Registry().connections.size(), 1u);
  Run("again = manager:OpenConnection('" + Url("/game") + "', 'game')");
  EXPECT_EQ(lua->Evaluate<std::string>("return again.serverName .. ' ' .. tostring(again.status)", "test"), "game Disconnected");
  // The reopened connection goes to the end of the list, behind "Game".
  EXPECT_EQ(Registry().connections.back()->serverName, "game");
}

TEST_F(RegistryTest, AResumeTwentySecondsOrMoreAfterThePauseClosesEveryConnection) {
  UseManualLocalClock();
  InitRegistry();
  OpenBoth();

  engine->SetApplicationPaused(true);
  localSeconds += 19.9;
  engine->SetApplicationPaused(false);
  EXPECT_TRUE(HasSocket("a") && HasSocket("b")) << "19.9 s closes nothing";
  EXPECT_EQ(LogText().find("暂停时间过长"), std::string::npos);

  engine->SetApplicationPaused(true);
  // The limit itself counts as too long. The first pause is not added to the second, or the log
  // would say 39.9 and not 20.
  localSeconds += 20;
  engine->SetApplicationPaused(false);
  EXPECT_FALSE(HasSocket("a") || HasSocket("b"));
  EXPECT_NE(LogText().find("暂停时间过长:20 断开连接 \n"), std::string::npos);
  EXPECT_EQ(Registry().connections.size(), 2u) << "closed, still registered";
  Deliver(2);
  EXPECT_EQ(SortedEvents(), "a closed 1000 |b closed 1000 ") << "each hears of its close from its socket";
}

TEST_F(RegistryTest, AResumeWithoutAPauseMeasuresFromTheZeroDateTime) {
  UseManualLocalClock();
  // The registry is made while the app is in the background, so it never saw the pause.
  engine->SetApplicationPaused(true);
  // Has to follow the pause. With no pause time recorded, the resume subtracts zero, so the length
  // is the clock's whole value of 63900000000 s, far over the limit.
  InitRegistry();
  OpenBoth();
  engine->SetApplicationPaused(false);
  EXPECT_FALSE(HasSocket("a") || HasSocket("b"));
  EXPECT_NE(LogText().find("暂停时间过长:63900000000 断开连接 "), std::string::npos);
}

TEST_F(RegistryTest, DestroyingTheRegistryClosesEverythingAndSilencesLateEvents) {
  InitRegistry();
  OpenBoth();
  Run("a.conn:Send(1, 'x')");  // its echo is on the way while the registry goes
  // Takes effect within the call, so the checks below need no frame. The Lua tables a and b still
  // hold their connections, which is why HasSocket can ask them.
  tilehaven::DestroyImmediate(*engine->FindObject("WebSocketManager"));
  EXPECT_TRUE(lua->Evaluate<bool>("return OrvoGameLuaFramework.WebSocketManager.destroy", "test"));
  EXPECT_TRUE(lua->Evaluate<bool>("return OrvoGameLuaFramework.WebSocketManager.Instance == nil", "test"));
  EXPECT_FALSE(HasSocket("a") || HasSocket("b"));
  // Makes sure late events really are queued; without it the silence below could just mean that
  // nothing had arrived yet.
  ASSERT_TRUE(tilehaven::WebSocketIo::AwaitPendingEvents(2, std::chrono::seconds(10)));
  // Two seconds, long enough for the once-a-second check on ended sockets to have reported as
  // well.
  Frames(60);
  EXPECT_EQ(Events(), "") << "no close, no data reaches Lua once the registry is destroyed";
  // An ordinary close also writes a "websocket:NAME closed" line to the console, so its absence
  // shows that the events were not handled on the C++ side either.
  EXPECT_TRUE(Console(LogType::Log).empty());
}

}  // namespace
}  // namespace OrvoGameLuaFramework::test
