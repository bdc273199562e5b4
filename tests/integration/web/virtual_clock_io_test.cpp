// A request to a real server under the virtual clock: the loop waits for the pending transfer in
// real time, so frame time does not run ahead of the server, and it moves on once it is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "support/dev_server.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

struct Owner : Component {};

FrameTask<> Later(double seconds, bool& done) {
  co_await WaitSeconds{seconds};
  done = true;
}

class VirtualClockIoTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    engine.reset();
    engine = std::make_unique<Engine>(std::make_unique<VirtualClock>());
    Application::SetTargetFrameRate(30);
  }
};

TEST_F(VirtualClockIoTest, APendingRequestIsWaitedForInRealTimeAndIdleTimeIsSkippedAfterIt) {
  DevServer server(root(), {"--delay", "/hello.txt=400"});
  Owner& owner = SceneObject::Create("Owner").AddComponent<Owner>();
  bool later = false;
  engine->StartTask(owner, Later(60, later));
  auto request = WebRequest::Get(server.Url("/hello.txt"));
  auto sent = std::chrono::steady_clock::now();
  request->Send();
  double longest = 0;
  ASSERT_TRUE(engine->RunUntil(
      [&] {
        longest = std::max(longest, Time::deltaTime());
        return request->isDone();
      },
      10000));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(request->text(), "hello, tilehaven\n");
  // Frames stayed one frame long, and were paced by the wait: frame time kept to the real time
  // the server took, less the frame in which the answer came, and did not run ahead of it.
  EXPECT_NEAR(longest, 1.0 / 30, 1e-12);
  EXPECT_GE(Time::time(), 0.4 - 1.0 / 30);
  EXPECT_LE(Time::time(), waited + 2.0 / 30);
  std::uint64_t framesAtAnswer = Time::frameCount();
  // Nothing pending: a minute of waiting is a few hundred frames, not 1800.
  ASSERT_TRUE(engine->RunUntil([&] { return later; }, 1000));
  EXPECT_LE(Time::frameCount() - framesAtAnswer, 60u * 3 + 2);
}

}  // namespace
}  // namespace tilehaven::test
