// The disk queue, through io_uring and in its blocking form: work completes, failures name the
// file, descriptors handed over are closed, and a frame task waits for it all.
#include "platform/services/disk_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/scene_object.h"
#include "platform/services/file_system.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// Gives the frame task at the end a component to be started on; it has no behaviour of its own.
struct Owner : Component {};

// The tests that loop over this hold both modes to the same results, down to the wording of
// failures.
const DiskQueue::Mode kModes[] = {DiskQueue::Mode::Queued, DiskQueue::Mode::Blocking};

std::string Name(DiskQueue::Mode mode) { return mode == DiskQueue::Mode::Queued ? "queued" : "blocking"; }

// Real disk work completes in real time.
bool WaitDone(DiskQueue& queue) {
  // The limit turns a queue that never finishes into a failed assertion instead of a hung test
  // run. steady_clock keeps it unaffected by changes to the system time.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!queue.done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// F_GETFD just reads the descriptor's flags and fails on a closed one. The number may be reused by
// the next open, so ask before opening anything else.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(DiskQueue, CreatesWritesFlushesClosesAndRemoves) {
  for (DiskQueue::Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    test::TemporaryFolder folder;
    files::WriteText(folder / "old", "an old file");
    fs::create_directories(folder / "empty");
    // Declared after the folder and so destroyed before it, while the files it works on are still
    // there.
    DiskQueue queue(mode);
    // Queued mode gets no matching check, since a kernel may refuse io_uring.
    if (mode == DiskQueue::Mode::Blocking) {
      EXPECT_FALSE(queue.queued());
    }
    int fd = ::open((folder / "new").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // From here the descriptor belongs to the queue, and the test must not close it. The path is
    // passed along for the messages.
    DiskQueue::File file = queue.Adopt(fd, folder / "new");
    std::string expected;
    for (char part : {'a', 'b', 'c'}) {
      // Each write names its own offset, the length written so far: 0, then 1048576, then 2097152.
      // The three ranges do not overlap, so the content is the same in whatever order they
      // complete.
      queue.Write(file, expected.size(), std::string(1u << 20, part));
      expected += std::string(1u << 20, part);
    }
    queue.SyncAndClose(file);
    // Creation may still be under way when this returns, hence the wait for created() before the
    // first write.
    DiskQueue::File created = queue.Create(folder / "created");
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!queue.created(created) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.Write(created, 0, "made by the queue");
    queue.SyncAndClose(created);
    queue.Remove(folder / "old");
    // An empty folder needs the flag because the system removes folders and files by different
    // requests.
    queue.Remove(folder / "empty", /*folder=*/true);
    ASSERT_TRUE(WaitDone(queue));
    EXPECT_EQ(queue.failure(), "");
    // The 3 MiB written above must all have been given back to the queue's count; a leak here
    // would in time leave the queue without room.
    EXPECT_EQ(queue.bytesInFlight(), 0u);
    EXPECT_TRUE(queue.hasRoom());
    // Comes before the reads below, which could be handed the same descriptor number and make it
    // look open.
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(files::ReadText(folder / "new"), expected);
    EXPECT_EQ(files::ReadText(folder / "created"), "made by the queue");
    EXPECT_FALSE(fs::exists(folder / "old"));
    EXPECT_FALSE(fs::exists(folder / "empty"));
  }
}

TEST(DiskQueue, KeepsTheFirstFailureAndStillClosesWhatItWasGiven) {
  struct Case {
    const char* what;
    std::function<void(DiskQueue&, const fs::path&)> give;  // given the test's folder
    // `{folder}` stands for the temporary folder, whose path is known only at run time. It is
    // replaced below, and the result is compared with the whole message.
    std::string failure;                                    // its end
  };
  const std::vector<Case> cases = {
      {"a missing file", [](DiskQueue& queue, const fs::path& folder) { queue.Remove(folder / "missing"); },
       "cannot remove {folder}/missing: No such file or directory"},
      {"a folder that is not empty",
       [](DiskQueue& queue, const fs::path& folder) {
         files::WriteText(folder / "full" / "a", "a");
         queue.Remove(folder / "full", /*folder=*/true);
       },
       "cannot remove {folder}/full: Directory not empty"},
      {"a file open for reading only",
       [](DiskQueue& queue, const fs::path& folder) {
         files::WriteText(folder / "read-only", "r");
         // Opening succeeds, so the failure comes from the write itself: the system answers a
         // write to a read-only descriptor with "Bad file descriptor".
         DiskQueue::File file = queue.Adopt(::open((folder / "read-only").c_str(), O_RDONLY | O_CLOEXEC), folder / "read-only");
         queue.Write(file, 0, "more");
         queue.SyncAndClose(file);
       },
       "cannot write {folder}/read-only: Bad file descriptor"},
      {"a file created over a name that exists",
       [](DiskQueue& queue, const fs::path& folder) {
         files::WriteText(folder / "taken", "t");
         // The name is taken, so creation fails. created() must turn true even then, or the wait
         // below, which has no time limit, would never end.
         DiskQueue::File file = queue.Create(folder / "taken");
         while (!queue.created(file)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
         queue.SyncAndClose(file);  // gone already: nothing to do
       },
       "cannot create {folder}/taken: File exists"},
      {"a pipe, which cannot be flushed",
       [](DiskQueue& queue, const fs::path&) {
         int pipe[2];
         // An ASSERT inside a lambda leaves the lambda alone; the loop below would carry on with
         // its own checks.
         ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
         // A pipe cannot be synced, and the system says so with "Invalid argument". The queue
         // takes the reading end, while the test keeps the writing end and closes it itself.
         queue.SyncAndClose(queue.Adopt(pipe[0], "the pipe"));
         ::close(pipe[1]);
       },
       "cannot flush the pipe: Invalid argument"},
  };
  for (DiskQueue::Mode mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Name(mode) + ", " + c.what);
      test::TemporaryFolder folder;
      fs::create_directories(folder / "full");
      // Each case needs a new queue, because a queue holds on to its first failure.
      DiskQueue queue(mode);
      c.give(queue, folder.path());
      ASSERT_TRUE(WaitDone(queue));
      std::string expected = c.failure;
      // The placeholder is 8 characters long. The pipe's message has none and is left as it is.
      if (std::size_t at = expected.find("{folder}"); at != std::string::npos) expected.replace(at, 8, folder.path().string());
      EXPECT_EQ(queue.failure(), expected);
      EXPECT_TRUE(queue.failureCode());
      // A later failure does not replace the first, and a descriptor given is still closed.
      int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DiskQueue::File file = queue.Adopt(fd, folder.path());
      // The descriptor is a folder's, opened for reading, so this write cannot succeed. The
      // failure reported must still be the one from the case.
      queue.Write(file, 0, "into a folder");
      queue.SyncAndClose(file);
      ASSERT_TRUE(WaitDone(queue));
      EXPECT_EQ(queue.failure(), expected);
      EXPECT_FALSE(IsOpen(fd));
    }
  }
}

class DiskQueueTaskTest : public test::EngineTest {};

// The coroutine keeps references, so the queue and both results must outlive the task. `finished`
// is set last: once it is true, `outcome` holds the final answer.
FrameTask<> WaitFor(DiskQueue& queue, Status& outcome, bool& finished) {
  outcome = co_await UntilDone(queue);
  finished = true;
}

TEST_F(DiskQueueTaskTest, UntilDoneEndsWithTheQueuesOutcome) {
  auto& owner = SceneObject::Create("Owner").AddComponent<Owner>();
  test::TemporaryFolder folder;
  DiskQueue queue;
  files::WriteText(folder / "a", "a");
  queue.Remove(folder / "a");
  // There is no file "b", so this removal fails, while the removal of "a" before it must still
  // take effect.
  queue.Remove(folder / "b");
  // Starts as success, so the failure checked below can only have come from the task.
  Status outcome = Status::Ok();
  bool finished = false;
  engine->StartTask(owner, WaitFor(queue, outcome, finished));
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!finished && std::chrono::steady_clock::now() < giveUp) engine->RunFrame();
  ASSERT_TRUE(finished);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "cannot remove " + (folder / "b").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(folder / "a"));
}

}  // namespace
}  // namespace tilehaven
