// Operation records, CoroutineStarter, the once-at-a-time rule and the retry helper.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/RepeatExecuteAsynController.h"
#include "support/engine_fixture.h"

namespace OrvoABManager {
namespace {

using tilehaven::FrameTask;
using tilehaven::NextFrame;
using tilehaven::SceneObject;

class ProbeRequest : public CustomAsyncOperation<ProbeRequest> {
 public:
  int onCompletedCalls = 0;

 protected:
  void OnCompleted() override { ++onCompletedCalls; }
};

// Completes after `frames` frames (0: inside its first step), optionally with an error or a throw.
FrameTask<> RunProbe(std::shared_ptr<ProbeRequest> request, int frames, std::string error, bool throws) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  if (throws) throw std::runtime_error("malformed description");
  if (error.empty()) {
    request->Completed();
  } else {
    request->Completed(error);
  }
}

std::shared_ptr<ProbeRequest> StartProbe(int frames, std::string error = {}, bool throws = false) {
  auto request = std::make_shared<ProbeRequest>();
  CoroutineStarter::StartRequest(request, RunProbe(request, frames, std::move(error), throws));
  return request;
}

class AsyncOperationTest : public tilehaven::test::EngineTest {
 protected:
  std::shared_ptr<ProbeRequest> Shared(const std::string& key, int frames, int* executions = nullptr) {
    return AssetBundleManager::ExecuteOnlyOnceAtATime<ProbeRequest>(key, [=]() -> std::shared_ptr<tilehaven::WaitObject> {
      if (executions != nullptr) ++*executions;
      return StartProbe(frames);
    });
  }
};

TEST_F(AsyncOperationTest, CompletionRunsHandlersOnceInOrder) {
  auto request = std::make_shared<ProbeRequest>();
  std::vector<int> calls;
  request->completed.Add([&](std::shared_ptr<ProbeRequest>) {
    calls.push_back(1);
    request->completed.Add([&](std::shared_ptr<ProbeRequest>) { calls.push_back(99); });
  });
  request->completed.Add([&](std::shared_ptr<ProbeRequest> r) { calls.push_back(r == request ? 2 : -2); });
  request->Completed();
  EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "a handler added while handlers run waits for the next run";
  EXPECT_TRUE(request->isDone());
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(request->onCompletedCalls, 1);

  request->completed.Add([&](std::shared_ptr<ProbeRequest>) { calls.push_back(3); });
  request->Completed("late failure");
  EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "no handler runs twice, none added after completion";
  EXPECT_EQ(request->error(), "late failure") << "the error is replaced all the same";
  EXPECT_EQ(request->onCompletedCalls, 1);
}

TEST_F(AsyncOperationTest, RequestIsAWaitObjectAndCompletesInsideItsFirstStep) {
  auto atOnce = StartProbe(0);
  EXPECT_TRUE(atOnce->isDone()) << "the first step runs inside CoroutineStarter.Start";
  auto later = StartProbe(2);
  EXPECT_TRUE(later->keepWaiting());
  Frames(2);
  EXPECT_FALSE(later->keepWaiting());
}

TEST_F(AsyncOperationTest, SameKeySharesOneRequestUntilItCompletes) {
  int executions = 0;
  auto first = Shared("LoadAllAssetBundles:hall", 2, &executions);
  auto second = Shared("LoadAllAssetBundles:hall", 2, &executions);
  EXPECT_EQ(first, second);
  EXPECT_EQ(executions, 1);
  // Keys are plain concatenations, so ("ab","c") and ("a","bc") meet.
  EXPECT_EQ(Shared(std::string("LoadAssetBundleAsync:") + "ab" + "c", 1), Shared(std::string("LoadAssetBundleAsync:") + "a" + "bc", 1));
  Frames(2);
  EXPECT_TRUE(first->isDone());
  EXPECT_EQ(AssetBundleManager::async_cache.count("LoadAllAssetBundles:hall"), 0u);
  auto third = Shared("LoadAllAssetBundles:hall", 2, &executions);
  EXPECT_NE(third, first);
  EXPECT_EQ(executions, 2);
}

TEST_F(AsyncOperationTest, KeyOfARequestDoneAtOnceIsReleasedInsideTheCall) {
  auto request = Shared("GetProjectVersion:hall", 0);
  EXPECT_TRUE(request->isDone());
  EXPECT_TRUE(AssetBundleManager::async_cache.empty());
}

TEST_F(AsyncOperationTest, NoneIsCachedForOneFrame) {
  int executions = 0;
  auto none = [&]() -> std::shared_ptr<tilehaven::WaitObject> {
    ++executions;
    return nullptr;
  };
  EXPECT_EQ(AssetBundleManager::ExecuteOnlyOnceAtATime<ProbeRequest>("k", none), nullptr);
  EXPECT_EQ(AssetBundleManager::ExecuteOnlyOnceAtATime<ProbeRequest>("k", none), nullptr);
  EXPECT_EQ(executions, 1);
  Frames(1);
  AssetBundleManager::ExecuteOnlyOnceAtATime<ProbeRequest>("k", none);
  EXPECT_EQ(executions, 2);
}

class OtherRequest : public CustomAsyncOperation<OtherRequest> {};

TEST_F(AsyncOperationTest, CachedOperationOfAnotherKindYieldsNone) {
  auto probe = Shared("shared-key", 3);
  ASSERT_NE(probe, nullptr);
  auto other = AssetBundleManager::ExecuteOnlyOnceAtATime<OtherRequest>("shared-key", [] { return std::make_shared<OtherRequest>(); });
  EXPECT_EQ(other, nullptr);
}

TEST_F(AsyncOperationTest, ThrowingStepCompletesTheRequestWithItsMessageAndReleasesTheKey) {
  auto request = AssetBundleManager::ExecuteOnlyOnceAtATime<ProbeRequest>("ExtractRes:hall", [] { return StartProbe(1, {}, true); });
  Frames(1);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "malformed description");
  Frames(1);
  EXPECT_EQ(AssetBundleManager::async_cache.count("ExtractRes:hall"), 0u);
  EXPECT_EQ(Exceptions().size(), 1u);
}

TEST_F(AsyncOperationTest, DestroyingTheStarterStopsItsRequestsAndANewOneRuns) {
  auto running = Shared("DownloadFileRequest:http://127.0.0.1/a", 5);
  SceneObject* starterObject = engine->FindObject("CoroutineStarter");
  ASSERT_NE(starterObject, nullptr);
  auto oldStarter = starterObject->handle();
  EXPECT_TRUE(starterObject->keptAcrossSceneChanges());
  tilehaven::Destroy(*starterObject);
  Frames(1);
  EXPECT_TRUE(running->isDone()) << "a stopped request still reaches isDone";
  EXPECT_FALSE(running->error().empty());
  EXPECT_TRUE(AssetBundleManager::async_cache.empty()) << "its key is not left taken";

  auto fresh = Shared("DownloadFileRequest:http://127.0.0.1/a", 1);
  EXPECT_NE(fresh, running);
  Frames(1);
  EXPECT_TRUE(fresh->isDone());
  EXPECT_TRUE(fresh->error().empty());
  EXPECT_FALSE(oldStarter.alive());
  EXPECT_NE(engine->FindObject("CoroutineStarter"), nullptr);
}

TEST_F(AsyncOperationTest, RepeatUntilSuccessWaitsWhileTheErrorTipIsShown) {
  int rounds = 0;
  SceneObject* tip = nullptr;
  auto operation = [&]() -> std::shared_ptr<tilehaven::WaitObject> {
    ++rounds;
    return StartProbe(1, rounds < 3 ? "network down" : "");
  };
  auto onError = [&]() -> SceneObject* {
    tip = &SceneObject::Create("ErrorTip");
    return tip;
  };
  auto task = CoroutineStarter::Start(RepeatExecuteAsynController::Execute<ProbeRequest>(operation, onError));
  ASSERT_TRUE(engine->RunUntil([&] { return tip != nullptr; }, 5));
  Frames(5);
  EXPECT_EQ(rounds, 1) << "no new round while the tip is shown";
  tip->SetActive(false);
  ASSERT_TRUE(engine->RunUntil([&] { return rounds == 2; }, 5)) << "a deactivated tip ends the wait";
  tilehaven::SceneObject* secondTip = nullptr;
  ASSERT_TRUE(engine->RunUntil([&] { return (secondTip = engine->FindObject("ErrorTip")) != nullptr; }, 5));
  tilehaven::Destroy(*secondTip);
  ASSERT_TRUE(engine->RunUntil([&] { return task.done(); }, 10));
  EXPECT_EQ(rounds, 3);
}

}  // namespace
}  // namespace OrvoABManager
