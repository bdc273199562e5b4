// Web requests and the frame loop: one thread, completions at the start of a frame, FrameTasks
// waiting on requests, and the life of a request (abort, drop, reset, misuse).
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/web/download_handler_buffer.h"
#include "platform/web/download_handler_script.h"
#include "platform/web/web_requests.h"
#include "support/dev_server.h"
#include "web_fixture.h"

namespace {
// Checks that web requests run on the frame thread and that they can be aborted, dropped or
// started at awkward moments, even from inside their own download handler. Data moves whenever the
// transfer pump is serviced, but normal completion waits for a frame of the engine, which is also
// where waiting tasks resume. Abort and process reset complete a request without a frame. Threads
// are counted in two ways: this counter records every start through the replaced pthread_create,
// and ThreadCount lists those alive at one moment.
std::atomic<int> threadsStarted{0};
}

// Counts every thread this process starts, libcurl's included (its calls resolve to this
// definition first), so that even a thread that ended before anyone looked is seen.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // RTLD_NEXT finds the next definition after this one, the system's own; a plain lookup by name
  // could return this function and recurse without end. The static keeps the result after the
  // first call.
  static Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  // Atomic, because threads can be started from several threads at once. It counts attempts, as it
  // is raised before the result is known.
  ++threadsStarted;
  return real(thread, attributes, run, argument);
}

namespace tilehaven::test {
namespace {

// Linux lists one directory per living thread under /proc/self/task, so counting the entries
// counts the threads, the caller included.
int ThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) throw std::runtime_error("cannot list /proc/self/task");
  int count = 0;
  while (dirent* entry = ::readdir(tasks)) {
    // Skips the "." and ".." entries, which would add 2 to the count.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

// Counts the process's threads whenever a chunk arrives, that is while the download runs.
class ThreadSampler : public DownloadHandlerScript {
 public:
  int most = 0;
  int samples = 0;

 protected:
  bool ReceiveData(const std::uint8_t*, std::size_t) override {
    // Keeps the peak, so a thread seen during one chunk still shows if it is gone by the next.
    most = std::max(most, ThreadCount());
    ++samples;
    return true;
  }
};

// Runs a callback on the first chunk. Its small buffer fills inside curl's write callback, so
// the callback runs from inside the transfer.
class OnChunk : public DownloadHandlerScript {
 public:
  explicit OnChunk(std::function<void()> action) : DownloadHandlerScript(4096), action_(std::move(action)) {}
  bool aborted = false;

 protected:
  bool ReceiveData(const std::uint8_t*, std::size_t) override {
    // The exchange empties action_ before the call, so later chunks find nothing to run. It also
    // moves the callable into a temporary that lives until the call returns, whatever the callback
    // does to the request.
    if (action_) std::exchange(action_, nullptr)();
    return true;
  }

 private:
  void OnAbort() override { aborted = true; }
  std::function<void()> action_;
};

// Remembers whether its transfer was stopped.
class AbortWatcher : public DownloadHandler {
 public:
  bool aborted = false;

 protected:
  bool OnData(const std::uint8_t*, std::size_t) override { return true; }
  void OnAbort() override { aborted = true; }
};

// StartTask needs a component to own the task; this one has no behaviour of its own.
struct Owner : Component {};

class FrameLoopTest : public WebTest {
 protected:
  // Replaces any server started earlier in the same test, which ends that server's life and the
  // references to it.
  DevServer& Serve(std::vector<std::string> options = {}) {
    server_.emplace(root(), std::move(options));
    return *server_;
  }
  std::optional<DevServer> server_;
};

TEST_F(FrameLoopTest, DownloadRunsOnTheFrameThreadUnderTheRealClock) {
  // 67,108,864 bytes, large enough to arrive in more than one chunk; the check on samples below
  // relies on that.
  constexpr std::size_t kSize = 64 * 1024 * 1024;
  WriteFile(root() / "big.bin", Pattern(kSize));
  DevServer& server = Serve();
  // The old engine is destroyed first; assigning directly would build the second one while the
  // first still exists.
  engine.reset();
  engine = std::make_unique<Engine>(std::make_unique<RealClock>());
  Application::SetTargetFrameRate(30);

  // Both baselines are taken after the server and the engine are set up, so that whatever threads
  // these needed are not blamed on the download.
  int before = ThreadCount();
  int startedBefore = threadsStarted;
  auto sampler = std::make_shared<ThreadSampler>();
  auto request = WebRequest::Create(server.Url("/big.bin"));
  request->SetDownloadHandler(sampler);
  request->Send();
  int mostBetweenFrames = 0;
  // The condition also samples the threads between chunks. The bound of 30 * 60 = 1800 frames is a
  // minute at the 30 frames per second set above.
  ASSERT_TRUE(engine->RunUntil(
      [&] {
        mostBetweenFrames = std::max(mostBetweenFrames, ThreadCount());
        return request->isDone();
      },
      30 * 60));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->downloadedBytes(), kSize);
  EXPECT_GT(sampler->samples, 1);
  EXPECT_EQ(sampler->most, before) << "no thread was started while data arrived";
  EXPECT_EQ(mostBetweenFrames, before);
  EXPECT_EQ(threadsStarted, startedBefore) << "not even a short-lived one";

  // A control: if the replacement were not in effect, the counter would stay unchanged and the
  // check above would pass without proving anything.
  std::thread([] {}).join();
  EXPECT_EQ(threadsStarted, startedBefore + 1) << "the count does see threads";
}

TEST_F(FrameLoopTest, CompletionIsSeenOnlyInAFramesPoll) {
  DevServer& server = Serve();
  auto request = Sent(WebRequest::Get(server.Url("/hello.txt")));
  // The deadline keeps a stalled transfer from looping for ever; the assertion on 17 bytes then
  // reports it.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Servicing I/O between frames moves the data but completes nothing.
  while (request->downloadedBytes() < 17 && std::chrono::steady_clock::now() < give_up) {
    TransferPump::Instance().WaitFor(std::chrono::milliseconds(5));
  }
  // All 17 bytes are in, so these extra waits give the pump the chance to notice the end of the
  // transfer. Even then isDone has to stay false until a frame runs.
  for (int i = 0; i < 5; ++i) TransferPump::Instance().WaitFor(std::chrono::milliseconds(1));
  ASSERT_EQ(request->downloadedBytes(), 17u);
  EXPECT_FALSE(request->isDone());
  engine->RunFrame();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->text(), "hello, tilehaven\n");
}

// The request is taken by value, so the coroutine's frame keeps it alive across the wait. The
// journal is a reference and has to outlive the task.
FrameTask<> Fetch(std::shared_ptr<WebRequest> request, std::vector<std::string>& journal) {
  request->Send();
  co_await request;
  // The frame number is recorded on resumption, so the test can tell a resume in the completing
  // frame from one a frame later.
  journal.push_back(request->text() + "@" + std::to_string(Time::frameCount()));
}

TEST_F(FrameLoopTest, FrameTaskAwaitsARequest) {
  DevServer& server = Serve();
  Owner& owner = SceneObject::Create("Owner").AddComponent<Owner>();
  std::vector<std::string> journal;
  auto request = WebRequest::Get(server.Url("/hello.txt"));
  TaskHandle task = engine->StartTask(owner, Fetch(request, journal));
  EXPECT_TRUE(journal.empty());
  ASSERT_TRUE(Finish(request));
  EXPECT_TRUE(task.done()) << "the task resumes in the frame whose poll completed the request";
  // No frame runs between the completion and this line, so the current frame number equals the
  // recorded one only if the task resumed in that same frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"hello, tilehaven\n@" + std::to_string(Time::frameCount())}));
}

TEST_F(FrameLoopTest, AbortCompletesAtOnce) {
  // The long delay ensures that the request is still waiting when it is aborted.
  DevServer& server = Serve({"--delay", "/hello.txt=20000"});
  auto watcher = std::make_shared<AbortWatcher>();
  auto request = WebRequest::Create(server.Url("/hello.txt"));
  request->SetDownloadHandler(watcher);
  request->Send();
  engine->RunFrame();
  request->Abort();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_TRUE(watcher->aborted);
  // No frame has run since Abort, so the request has to leave the active list within the call
  // itself.
  EXPECT_EQ(WebRequests::activeCount(), 0u);

  auto unsent = WebRequest::Get(server.Url("/hello.txt"));
  unsent->Abort();
  EXPECT_TRUE(unsent->isDone()) << "nobody waits for ever on a request that was never sent";
  // Aborting counts as the end of the request, so it cannot be sent afterwards.
  EXPECT_THROW(unsent->Send(), std::logic_error);
}

TEST_F(FrameLoopTest, DroppingTheLastReferenceStopsTheTransfer) {
  DevServer& server = Serve({"--delay", "/hello.txt=20000"});
  // The test holds its own reference to the handler, so the flag can still be read after the
  // request is gone.
  auto watcher = std::make_shared<AbortWatcher>();
  {
    auto request = WebRequest::Create(server.Url("/hello.txt"));
    request->SetDownloadHandler(watcher);
    request->Send();
    engine->RunFrame();
    EXPECT_EQ(WebRequests::activeCount(), 1u);
  }
  EXPECT_TRUE(watcher->aborted);
  EXPECT_EQ(WebRequests::activeCount(), 0u);
  // The active count falls to 0 as soon as the request is dropped, but the pump lets go of its
  // handle in a poll, hence one more frame before the check.
  engine->RunFrame();
  EXPECT_FALSE(TransferPump::Instance().busy()) << "its easy handle left curl at the next poll";
}

TEST_F(FrameLoopTest, ProcessResetAbortsRunningRequests) {
  DevServer& server = Serve({"--delay", "/hello.txt=20000"});
  auto request = Sent(WebRequest::Get(server.Url("/hello.txt")));
  engine->RunFrame();
  // With the engine gone no frame can complete the request, so it is the reset that has to do it;
  // the reference held here shows the outcome.
  engine.reset();
  ResetProcessState();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
}

TEST_F(FrameLoopTest, HandlerMayAbortItsOwnRequest) {
  DevServer& server = Serve();
  std::shared_ptr<WebRequest> request = WebRequest::Create(server.Url("/data/pattern.bin"));
  // A raw pointer, because a shared one in the callback would form a cycle: the request holds the
  // handler, and the handler's callback would hold the request.
  WebRequest* raw = request.get();
  request->SetDownloadHandler(std::make_shared<OnChunk>([raw] { raw->Abort(); }));
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "Request aborted");
}

TEST_F(FrameLoopTest, HandlerMayDropTheLastReferenceToItsRequest) {
  DevServer& server = Serve();
  std::shared_ptr<WebRequest> holder = WebRequest::Create(server.Url("/data/pattern.bin"));
  // Captured by reference, so the callback clears the test's own pointer. The handler is kept
  // separately to read its flag afterwards.
  auto handler = std::make_shared<OnChunk>([&holder] { holder.reset(); });
  holder->SetDownloadHandler(handler);
  holder->Send();
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop watches holder instead of calling Finish, because the request it would wait on
  // disappears midway. The deadline ends the loop if the callback is not reached.
  while (holder && std::chrono::steady_clock::now() < give_up) {
    engine->RunFrame();
    TransferPump::Instance().WaitFor(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(holder, nullptr);
  EXPECT_TRUE(handler->aborted) << "the request outlived the callback, then stopped its transfer";
  engine->RunFrame();
  EXPECT_EQ(WebRequests::activeCount(), 0u);
}

TEST_F(FrameLoopTest, HandlerMayStartAnotherRequest) {
  DevServer& server = Serve();
  std::shared_ptr<WebRequest> second = WebRequest::Get(server.Url("/hello.txt"));
  auto first = WebRequest::Create(server.Url("/data/pattern.bin"));
  // The callback shares ownership of the second request and sends it while the first is in the
  // middle of its transfer; both must still complete with their own data.
  first->SetDownloadHandler(std::make_shared<OnChunk>([second] { second->Send(); }));
  first->Send();
  ASSERT_TRUE(Finish(first));
  ASSERT_TRUE(Finish(second));
  EXPECT_EQ(first->error(), "");
  EXPECT_EQ(second->text(), "hello, tilehaven\n");
}

TEST_F(FrameLoopTest, HandlerMustNotMakeABlockingRequest) {
  DevServer& server = Serve();
  std::string failure;
  auto request = WebRequest::Create(server.Url("/data/pattern.bin"));
  request->SetDownloadHandler(std::make_shared<OnChunk>([&] {
    // Caught inside the callback, because an exception leaving the handler would fail the outer
    // request instead of reaching the test.
    try {
      WebRequests::Head(server.Url("/hello.txt"), std::chrono::seconds(1));
    } catch (const std::logic_error& error) {
      failure = error.what();
    }
  }));
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_NE(failure.find("cannot be called from inside a download handler"), std::string::npos) << failure;
}

TEST_F(FrameLoopTest, MisuseThrows) {
  auto request = WebRequest::Get("http://127.0.0.1:9/x");
  request->Send();
  EXPECT_THROW(request->Send(), std::logic_error);
  // Headers and the handler are fixed once a request is sent; changing them then is a logic error,
  // whatever the new value is.
  EXPECT_THROW(request->SetRequestHeader("Range", "bytes=0-"), std::logic_error);
  EXPECT_THROW(request->SetDownloadHandler(nullptr), std::logic_error);
  request->Abort();

  auto fresh = WebRequest::Get("http://127.0.0.1:9/x");
  EXPECT_THROW(fresh->SetRequestHeader("Bad Name", "x"), std::invalid_argument);
  // A line break in a value would end the header early and turn the rest into a header of its own,
  // here "Injected: yes".
  EXPECT_THROW(fresh->SetRequestHeader("X-Split", "a\r\nInjected: yes"), std::invalid_argument);
  EXPECT_THROW(WebRequests::Head("http://127.0.0.1:9/x", std::chrono::milliseconds(0)), std::invalid_argument);

  // Built on the stack, so no shared_ptr owns it; Send insists on shared ownership and throws.
  WebRequest unshared("http://127.0.0.1:9/x", "GET");
  EXPECT_THROW(unshared.Send(), std::logic_error);

  engine.reset();
  EXPECT_THROW(fresh->Send(), std::logic_error) << "no engine, nobody to complete it";
  // The failed Send leaves the request unsent, not half started.
  EXPECT_FALSE(fresh->isSent());
}

}  // namespace
}  // namespace tilehaven::test
