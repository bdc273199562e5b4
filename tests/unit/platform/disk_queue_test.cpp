// The disk queue, through io_uring and in its blocking form: work completes, failures name the
// file, descriptors handed over are closed, and a frame task waits for it all.
#include "platform/services/disk_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/scene_object.h"
#include "platform/services/file_system.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

struct Owner : Component {};

const DiskQueue::Mode kModes[] = {DiskQueue::Mode::Queued, DiskQueue::Mode::Blocking};

std::string Name(DiskQueue::Mode mode) { return mode == DiskQueue::Mode::Queued ? "queued" : "blocking"; }

// Real disk work completes in real time.
bool WaitDone(DiskQueue& queue) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!queue.done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(DiskQueue, WritesBackSyncsClosesAndRemoves) {
  for (DiskQueue::Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    test::TemporaryFolder folder;
    files::WriteText(folder / "old", "an old file");
    DiskQueue queue(mode);
    if (mode == DiskQueue::Mode::Blocking) {
      EXPECT_FALSE(queue.queued());
    }
    int fd = ::open((folder / "new").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string bytes(3u << 20, 'x');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    queue.WriteBack(fd, 0, 1u << 20, folder / "new");
    queue.WriteBack(fd, 1u << 20, 2u << 20, folder / "new");
    queue.SyncAndClose(fd, folder / "new");
    queue.Remove(folder / "old");
    ASSERT_TRUE(WaitDone(queue));
    EXPECT_EQ(queue.failure(), "");
    EXPECT_EQ(queue.bytesInFlight(), 0u);
    EXPECT_TRUE(queue.hasRoom());
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(fs::file_size(folder / "new"), bytes.size());
    EXPECT_FALSE(fs::exists(folder / "old"));
  }
}

TEST(DiskQueue, KeepsTheFirstFailureAndStillClosesWhatItWasGiven) {
  for (DiskQueue::Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    test::TemporaryFolder folder;
    DiskQueue queue(mode);
    queue.Remove(folder / "missing");
    ASSERT_TRUE(WaitDone(queue));
    EXPECT_EQ(queue.failure(), "cannot remove " + (folder / "missing").string() + ": No such file or directory");
    EXPECT_EQ(queue.failureCode(), std::errc::no_such_file_or_directory);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    queue.SyncAndClose(pipe[0], "the pipe");  // a pipe cannot be flushed
    ASSERT_TRUE(WaitDone(queue));
    EXPECT_EQ(queue.failure(), "cannot remove " + (folder / "missing").string() + ": No such file or directory");
    EXPECT_FALSE(IsOpen(pipe[0]));
    ::close(pipe[1]);

    DiskQueue fresh(mode);
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    fresh.SyncAndClose(pipe[0], "the pipe");
    ASSERT_TRUE(WaitDone(fresh));
    EXPECT_EQ(fresh.failure(), "cannot flush the pipe: Invalid argument");
    ::close(pipe[1]);
  }
}

class DiskQueueTaskTest : public test::EngineTest {};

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
  queue.Remove(folder / "b");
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
