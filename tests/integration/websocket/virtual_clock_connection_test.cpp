// A game connection under the virtual clock: while the server is silent each frame waits for it in
// real time, but messages that have already arrived are handed over on frames that follow each
// other at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/Connection.h"
#include "net/ConnectionHandlers.h"
#include "net/ConnectionStatus.h"
#include "net/WebSocketManager.h"
#include "platform/clock.h"
#include "platform/services/application.h"
#include "platform/websocket/websocket_client.h"
#include "support/dev_server.h"
#include "support/engine_fixture.h"

namespace OrvoGameLuaFramework::test {
namespace {

using tilehaven::Time;

// Notes the frame each message reached it in.
class FrameNotes final : public ConnectionHandlers {
 public:
  bool alive() const override { return true; }
  void OnOpen() override {}
  void OnReceivedData(std::uint32_t opcode, const std::vector<std::uint8_t>&, Connection& connection) override {
    frames.push_back(Time::frameCount());
    if (frames.size() < answerUntil) connection.Send(opcode, {static_cast<std::uint8_t>(frames.size())});
  }
  void OnClosed(std::uint16_t, const std::string&) override {}
  void OnError() override {}

  std::vector<std::uint64_t> frames;
  std::size_t answerUntil = 0;  // sends a message back for each of the first ones
};

class VirtualClockConnectionTest : public tilehaven::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine.reset();
    engine = std::make_unique<tilehaven::Engine>(std::make_unique<tilehaven::VirtualClock>());
    tilehaven::Application::SetTargetFrameRate(30);
  }
  void TearDown() override {
    engine->Shutdown();
    EngineTest::TearDown();
  }
};

TEST_F(VirtualClockConnectionTest, MessagesThatHaveArrivedAreHandedOverOnFramesThatDoNotWaitForTheServer) {
  constexpr std::size_t kBurst = 90;
  tilehaven::test::DevServer server("", std::vector<std::string>{"--game"});
  WebSocketManager::Init();
  std::shared_ptr<Connection> connection =
      WebSocketManager::Instance()->OpenConnection(server.WebSocketUrl("/game?burst=" + std::to_string(kBurst)), "game");
  auto notes = std::make_shared<FrameNotes>();
  connection->RegisterFunctions(notes);
  connection->Connect();
  // The whole burst is in before the first frame: the connection holds it and hands over one a frame.
  ASSERT_TRUE(tilehaven::WebSocketIo::AwaitPendingEvents(kBurst + 1, std::chrono::seconds(10)));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine->RunUntil([&] { return notes->frames.size() == kBurst; }, 300));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  for (std::size_t i = 0; i < kBurst; ++i) ASSERT_EQ(notes->frames[i], notes->frames[0] + i) << "one message a frame, in order";
  EXPECT_NEAR(Time::deltaTime(), 1.0 / 30, 1e-12) << "each frame is still one frame of virtual time";
  // Waiting up to a frame of real time for the server before each of them would take 3 s.
  EXPECT_LT(seconds, 1.5) << "the frames waited for the server while its messages were queued";
}

TEST_F(VirtualClockConnectionTest, AFrameWaitsForTheServerOnlyUntilItsAnswerIsIn) {
  constexpr std::size_t kRoundTrips = 30;
  tilehaven::test::DevServer server("", std::vector<std::string>{"--game"});
  WebSocketManager::Init();
  std::shared_ptr<Connection> connection = WebSocketManager::Instance()->OpenConnection(server.WebSocketUrl("/game"), "echo");
  auto notes = std::make_shared<FrameNotes>();
  connection->RegisterFunctions(notes);
  connection->Connect();
  ASSERT_TRUE(engine->RunUntil([&] { return connection->status == ConnectionStatus::Connected; }, 300));
  // Each answer sends the next message: one round trip to the echoing server at a time.
  notes->answerUntil = kRoundTrips;
  auto start = std::chrono::steady_clock::now();
  connection->Send(7, {0});
  ASSERT_TRUE(engine->RunUntil([&] { return notes->frames.size() == kRoundTrips; }, 3000));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Each answer arrives well within a frame; waiting out the rest of the frame would take 1 s.
  EXPECT_LT(seconds, 0.5) << "the waits lasted past the server's answers";
}

}  // namespace
}  // namespace OrvoGameLuaFramework::test
