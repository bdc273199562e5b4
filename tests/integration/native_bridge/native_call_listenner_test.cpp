// The native callback bridge through the real Lua host: calls sent through the Android bridge
// to the "Game" object, queued, and handed to EventManager:SendEvent one per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/lua_host/lua_host_fixture.h"
#include "lua_host/binding/lua_value.h"
#include "native_bridge/NativeCallListenner.h"
#include "platform/services/android_bridge.h"
#include "platform/templates/component_factory.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework {
namespace {

using tilehaven::AndroidBridge;

// SendEvent records "name=param" and fails for the name "Boom".
constexpr const char* kEventManager = R"(
  received = {}
  EventManager = {}
  function EventManager.SendEvent(self, name, param)
    assert(self == EventManager, 'called as a method')
    if name == 'OnQuickExit' and param == 'boom' then error('the hall fails on this one') end
    received[#received + 1] = name .. '=' .. param
  end
)";

// Sends messages by object and method name, then watches both ends of the path:
// listener->callbacks() shows what is still queued, and the Lua table received shows what
// SendEvent was given. Frames(n) moves the queue on, so the number of frames between two checks is
// part of what a test states. A test begins either with Start(), or with StartWithoutHost() and
// perhaps AttachLater() when the waiting itself is under test.
class NativeCallListennerTest : public test::LuaHostTest {
 protected:
  // Runs before each test, so Register is called on the Global() factory once per test, after the
  // base fixture has been set up.
  void SetUp() override {
    LuaHostTest::SetUp();
    NativeCallListenner::Register(tilehaven::ComponentFactory::Global());
  }

  // The host with `main` as its entry script, the bridge on its "Game" object, and
  // Game.luaClient set, as the start-up leaves them.
  void Start(const std::string& main) {
    // The script's own statements run when the chunk is loaded, so EventManager is defined without
    // any work in Main(). The leading space keeps the appended function apart from the last token
    // of `main`.
    PackFramework({{"Main.lua", main + " function Main() end"}});
    LuaBundleClient& host = Attach();
    ASSERT_EQ(host.attachError(), "");
    Game::luaClient = host.handle();
    listener = &entry->AddComponent<NativeCallListenner>();
  }
  // The bridge alone on "Game": no Lua host yet.
  void StartWithoutHost() {
    // The object's name has to match the first argument of SendMessage, which is how the bridge
    // finds its receiver.
    entry = &tilehaven::SceneObject::Create("Game");
    listener = &entry->AddComponent<NativeCallListenner>();
  }
  // Needs StartWithoutHost() first, because the host is added to the entry object created there.
  // The listener is left alone, so callbacks queued before the host existed are still in its
  // queue.
  LuaBundleClient& AttachLater(const std::string& main) {
    PackFramework({{"Main.lua", main + " function Main() end"}});
    LuaBundleClient& host = entry->AddComponent<LuaBundleClient>(&tilehaven::lua::RegisterShellBindings);
    Game::luaClient = host.handle();
    return host;
  }
  // Needs a living host and a script that has created the global table received.
  std::vector<std::string> Received() { return Lua(*LuaBundleClient::current()).Evaluate<std::vector<std::string>>("return received"); }

  // Not owned: the component belongs to the entry object. It is null until one of the start
  // functions has run.
  NativeCallListenner* listener = nullptr;
};

// The payloads are JSON, an empty text and broken JSON, so a bridge that parsed or dropped one of
// them would fail here.
TEST_F(NativeCallListennerTest, ABurstReachesSendEventOnePerFrameInArrivalOrderWithTextsUnchanged) {
  Start(kEventManager);
  AndroidBridge::SendMessage("Game", "OnQuickLoginCallback", R"({"uid":"7","token":"t"})");
  AndroidBridge::SendMessage("Game", "WechatPayCallback", "");
  AndroidBridge::SendMessage("Game", "OnQuickSwitchAccount", "not json at all {");

  // All three messages arrive before the first frame, so the snapshots should hold 1, 2, 3 and
  // again 3 entries. The fourth frame shows that an empty queue delivers nothing twice.
  std::vector<std::vector<std::string>> perFrame;
  for (int frame = 0; frame < 4; ++frame) {
    Frames(1);
    perFrame.push_back(Received());
  }
  EXPECT_EQ(perFrame[0], (std::vector<std::string>{R"(OnQuickLoginCallback={"uid":"7","token":"t"})"}));
  EXPECT_EQ(perFrame[1].size(), 2u);
  EXPECT_EQ(perFrame[2], (std::vector<std::string>{R"(OnQuickLoginCallback={"uid":"7","token":"t"})",
                                                   "WechatPayCallback=", "OnQuickSwitchAccount=not json at all {"}));
  EXPECT_EQ(perFrame[3], perFrame[2]);
  EXPECT_TRUE(listener->callbacks().empty());
}

TEST_F(NativeCallListennerTest, OnlyTheWechatAndAlipayReceiversWriteALogRecordAndAtArrival) {
  StartWithoutHost();  // nothing is delivered, so every record seen was written at arrival
  struct Case {
    const char* name;
    const char* record;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"WechatLoginCallback", "微信登录回调:p-WechatLoginCallback"},
      {"WechatPayCallback", "微信支付回调:p-WechatPayCallback"},
      {"AliPayCallback", "支付宝回调:p-AliPayCallback"},
      {"OnQuickLoginCallback", nullptr},
      {"OnQuickLogoutCallback", nullptr},
      {"OnQuickSwitchAccount", nullptr},
      {"OnQuickPay", nullptr},
      {"OnQuickExit", nullptr},
  };
  // Each payload carries its receiver's name, so a record can be traced to one message. The
  // receivers without a record are searched by payload alone, which catches a record in whatever
  // wording.
  for (const Case& c : cases) AndroidBridge::SendMessage("Game", c.name, std::string("p-") + c.name);
  Frames(2);

  std::string log = LogText();
  for (const Case& c : cases) {
    if (c.record != nullptr) {
      EXPECT_NE(log.find(c.record), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(log.find(std::string("p-") + c.name), std::string::npos) << c.name << " wrote a record";
    }
  }
  // All eight are still queued after two frames without a host, and the last one sent is at the
  // back.
  ASSERT_EQ(listener->callbacks().size(), cases.size());
  EXPECT_EQ(listener->callbacks().back().name, "OnQuickExit");
  EXPECT_TRUE(Exceptions().empty());
}

// Goes through both reasons to wait, first no host, then a host whose script has no EventManager.
// The queue grows from 1 to 2 meanwhile, and neither state counts as an exception.
TEST_F(NativeCallListennerTest, CallbacksWaitForTheHostAndForEventManagerAndAreDeliveredOnceTheyExist) {
  StartWithoutHost();
  AndroidBridge::SendMessage("Game", "WechatLoginCallback", "early");
  Frames(3);
  EXPECT_EQ(listener->callbacks().size(), 1u) << "no host: the callback waits";

  // The host's program defines EventManager only later (in a frame callback of its own).
  LuaBundleClient& host = AttachLater("received = {}");
  AndroidBridge::SendMessage("Game", "OnQuickPay", "second");
  Frames(3);
  EXPECT_EQ(listener->callbacks().size(), 2u) << "no EventManager: both wait";
  EXPECT_EQ(Exceptions().size(), 0u);

  Lua(host).DoString(R"(
    EventManager = {SendEvent = function(self, name, param) received[#received + 1] = name .. '=' .. param end})");
  // Waiting callbacks are not flushed together once delivery is possible: one frame brings
  // "early", the next "second".
  Frames(1);
  EXPECT_EQ(Received(), std::vector<std::string>{"WechatLoginCallback=early"});
  Frames(1);
  EXPECT_EQ(Received(), (std::vector<std::string>{"WechatLoginCallback=early", "OnQuickPay=second"}));
}

// The script raises an error for OnQuickExit with the parameter "boom". The failing callback still
// leaves the queue, so it can't block the one behind it.
TEST_F(NativeCallListennerTest, ALuaErrorInSendEventIsReportedAndCountsAsDelivered) {
  Start(kEventManager);
  AndroidBridge::SendMessage("Game", "OnQuickExit", "boom");
  AndroidBridge::SendMessage("Game", "OnQuickLogoutCallback", "after");
  Frames(1);
  // Fatal, because the next line indexes the first entry.
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_NE(Exceptions()[0].condition.find("the hall fails on this one"), std::string::npos);
  EXPECT_EQ(listener->callbacks().size(), 1u);
  Frames(1);
  EXPECT_EQ(Received(), std::vector<std::string>{"OnQuickLogoutCallback=after"});
  // Still one exception after another frame, so the failed callback was not tried again.
  EXPECT_EQ(Exceptions().size(), 1u);
}

TEST_F(NativeCallListennerTest, TheEventManagerTableIsCachedAndLookedUpAgainOnceReleased) {
  Start(kEventManager);
  const void* first = listener->EventManager().identity();
  ASSERT_NE(first, nullptr);
  // Replaces the global with a new table. The listener must keep returning the old one, so a
  // script that swaps EventManager at run time is not noticed while the state lives.
  Lua(*LuaBundleClient::current()).DoString("EventManager = {SendEvent = function() end}");
  EXPECT_EQ(listener->EventManager().identity(), first) << "kept for the component's life";

  tilehaven::DestroyImmediate(*LuaBundleClient::current());  // closes the state: the reference is released
  // With its state closed, the cached reference must compare equal to null and not hand out the
  // old table.
  EXPECT_EQ(listener->EventManager(), nullptr);
}

}  // namespace
}  // namespace OrvoGameLuaFramework
