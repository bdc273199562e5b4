// The Android bridge stand-in: static calls only on Android, answered by registered handlers,
// and calls from the Android side delivered to a named method of a named scene object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "platform/services/android_bridge.h"
#include "platform/services/application.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

// Exercises both directions of the bridge: static calls going out to handlers registered by class
// and method name, and messages coming in to a method of a scene object found by name. Receiver
// records what arrives, and the fixture registers its methods with the global component factory
// under their names. Outgoing calls need the platform set to Android first. Incoming messages wait
// in a queue until a frame runs, and those that cannot be delivered end up as logged warnings.
class Receiver : public Component {
 public:
  std::string typeName() const override { return "BridgeReceiver"; }
  void OnLogin(std::string message) { received.push_back("login " + message); }
  void OnPing() { received.push_back("ping"); }
  // Takes an int on purpose: a message carries text, so sending to this method provokes the
  // wrong-argument warning.
  void OnCount(int) {}
  std::vector<std::string> received;
};

class AndroidBridgeTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ComponentFactory& factory = ComponentFactory::Global();
    // The field reader is empty because Receiver has no serialized fields to fill.
    factory.Register<Receiver>("BridgeReceiver", [](Receiver&, const SerializedFields&) {});
    factory.RegisterMethod("BridgeReceiver", "OnLogin", &Receiver::OnLogin);
    factory.RegisterMethod("BridgeReceiver", "OnPing", &Receiver::OnPing);
    factory.RegisterMethod("BridgeReceiver", "OnCount", &Receiver::OnCount);
  }
  // Keeps logging order, which lets a test match each warning to the message that caused it by
  // index.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> result;
    for (const auto& message : logged) {
      if (message.type == LogType::Warning) result.push_back(message.condition);
    }
    return result;
  }
};

TEST_F(AndroidBridgeTest, OffAndroidCallingIsMisuseAndNothingIsCalled) {
  int calls = 0;
  // The handler counts its calls, so the test can tell a refusal before the call from a failure
  // after it.
  AndroidBridge::RegisterStaticMethod("com.x.Sdk", "Init", [&calls](const std::vector<AndroidValue>&) -> AndroidValue {
    ++calls;
    return {};
  });
  // The platform has not been set to Android here, so the call throws a logic_error even though a
  // matching handler is registered.
  EXPECT_THROW(AndroidJavaClass("com.x.Sdk").CallStatic("Init"), std::logic_error);
  EXPECT_EQ(calls, 0);
}

TEST_F(AndroidBridgeTest, OnAndroidRegisteredHandlersAnswerWithTheirArguments) {
  // Must come before the static calls, which are refused on other platforms.
  Application::SetPlatform(RuntimePlatform::Android);
  std::vector<AndroidValue> seen;
  AndroidBridge::RegisterStaticMethod("com.x.Sdk", "Init", [&seen](const std::vector<AndroidValue>& arguments) -> AndroidValue {
    seen = arguments;
    return {};
  });
  AndroidBridge::RegisterStaticMethod("com.x.Sdk", "GetChannelType",
                                      [](const std::vector<AndroidValue>&) -> AndroidValue { return std::int32_t{23}; });
  AndroidJavaClass sdk("com.x.Sdk");
  sdk.CallStatic("Init", "Game", "OnQuickSwitchAccount");
  // The string literals passed to CallStatic reach the handler as std::string values, in the order
  // given.
  EXPECT_EQ(seen, (std::vector<AndroidValue>{std::string("Game"), std::string("OnQuickSwitchAccount")}));
  EXPECT_EQ(sdk.CallStatic<std::int32_t>("GetChannelType"), 23);
  // The handler answers with an int32, and asking for a string throws instead of converting 23 to
  // text.
  EXPECT_THROW(sdk.CallStatic<std::string>("GetChannelType"), AndroidException);
}

TEST_F(AndroidBridgeTest, MissingClassesMethodsAndFailingHandlersAreAndroidExceptions) {
  Application::SetPlatform(RuntimePlatform::Android);
  AndroidBridge::RegisterStaticMethod("com.x.Sdk", "Boom",
                                      [](const std::vector<AndroidValue>&) -> AndroidValue { throw std::runtime_error("no network"); });
  struct Case {
    const char* className;
    const char* method;
    const char* message;
  };
  // The three stages at which a call can fail: the class has no registered method at all, the
  // class is known through Boom but lacks Init, and the handler itself throws. In the last case
  // the handler's own text is kept in the message.
  for (const Case& c : {Case{"com.x.None", "Init", "ClassNotFoundException: com.x.None"},
                        Case{"com.x.Sdk", "Init", "no static method Init in class com.x.Sdk"},
                        Case{"com.x.Sdk", "Boom", "com.x.Sdk.Boom failed: no network"}}) {
    try {
      AndroidBridge::CallStatic(c.className, c.method, {});
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.method << " did not throw";
    } catch (const AndroidException& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST_F(AndroidBridgeTest, MessagesReachTheNamedObjectsMethodsInTheNextFrame) {
  SceneObject& game = SceneObject::Create("Game");
  Receiver& first = game.AddComponent<Receiver>();
  Receiver& second = game.AddComponent<Receiver>();
  SceneObject::Create("Other").AddComponent<Receiver>();
  AndroidBridge::SendMessage("Game", "OnLogin", "code=42");
  // OnPing has no parameter, so the message text is dropped and the method is still called.
  AndroidBridge::SendMessage("Game", "OnPing", "ignored");
  EXPECT_TRUE(first.received.empty()) << "delivery waits for the frame";
  EXPECT_EQ(AndroidBridge::pendingMessageCount(), 2u);
  // A single frame delivers both messages, in the order they were sent.
  Frames(1);
  EXPECT_EQ(first.received, (std::vector<std::string>{"login code=42", "ping"}));
  // Each component on the named object that has the method receives the message, not just the
  // first one.
  EXPECT_EQ(second.received, first.received);
  EXPECT_EQ(AndroidBridge::pendingMessageCount(), 0u);
}

TEST_F(AndroidBridgeTest, MessagesNobodyCanTakeAreReportedAsWarnings) {
  SceneObject::Create("Game").AddComponent<Receiver>();
  // One message per kind of failure: an unknown object, an unknown method, and a method whose
  // parameter does not accept text.
  AndroidBridge::SendMessage("Nobody", "OnLogin", "x");
  AndroidBridge::SendMessage("Game", "OnLogout", "x");
  AndroidBridge::SendMessage("Game", "OnCount", "x");
  Frames(1);
  std::vector<std::string> warnings = Warnings();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(warnings.size(), 4u);  // OnCount: the wrong argument, then no receiver at all
  EXPECT_NE(warnings[0].find("no active scene object is named \"Nobody\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("Game.OnLogout: no component of that object has the method"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("takes a"), std::string::npos) << warnings[2];
}

}  // namespace
}  // namespace tilehaven
