// Flushing the files a version vouches for: every file and folder is flushed before Wait
// succeeds, and a file that cannot be flushed fails it, named in the failure.
#include "resources/durable_files.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/scene_object.h"
#include "support/resource_manager_fixture.h"

namespace OrvoABManager::test {
namespace {

namespace fs = std::filesystem;

struct Owner : tilehaven::Component {};

tilehaven::FrameTask<> WaitFor(DurableFiles& durable, std::string& error, bool& finished) {
  tilehaven::Status flushed = co_await durable.Wait();
  error = flushed ? "" : flushed.error();
  finished = true;
}

class DurableFilesTest : public ManagerTest {
 protected:
  // Waits for the flushes; their failure, empty on success.
  std::string RunWait(DurableFiles& durable) {
    auto& owner = tilehaven::SceneObject::Create("Owner").AddComponent<Owner>();
    std::string error;
    bool finished = false;
    engine->StartTask(owner, WaitFor(durable, error, finished));
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < giveUp) engine->RunFrame();
    EXPECT_TRUE(finished);
    return error;
  }
};

TEST_F(DurableFilesTest, FlushesWhatItIsGivenAndNamesWhatItCannotFlush) {
  const fs::path folder = DataRoot() / "Hall";
  WriteFile(folder / "written.ab", "bundle");
  WriteFile(folder / "downloaded.ab", "bundle");
  // A finished download's descriptor, handed over as its answer completes.
  FlushDownload(::open((folder / "downloaded.ab").c_str(), O_WRONLY | O_CLOEXEC), folder / "downloaded.ab");
  struct Case {
    const char* name;
    const char* file;
    bool optional;
    std::string failure;  // empty: Wait succeeds
  };
  const Case cases[] = {
      {"a file written by anyone", "written.ab", false, ""},
      {"a file a download flushed", "downloaded.ab", false, ""},
      {"a missing file that may be missing", "absent.json", true, ""},
      {"a missing file", "absent.ab", false, "cannot flush " + (folder / "absent.ab").string() + ": No such file or directory"},
  };
  for (tilehaven::DiskQueue::Mode mode : {tilehaven::DiskQueue::Mode::Queued, tilehaven::DiskQueue::Mode::Blocking}) {
    for (const Case& item : cases) {
      SCOPED_TRACE(std::string(item.name) + (mode == tilehaven::DiskQueue::Mode::Queued ? ", queued" : ", blocking"));
      DurableFiles durable(mode);
      durable.Add(folder / item.file, item.optional);
      EXPECT_EQ(RunWait(durable), item.failure);
    }
  }
}

}  // namespace
}  // namespace OrvoABManager::test
