// The version record after an archive switch, its flushes beside the frames: written whole and
// atomically, or failing as the record of a version does, with the disk-full text, leaving no
// version file and no temporary file.
#include "resources/version_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/scene_object.h"
#include "resources/OrvoABTools.h"
#include "resources/disk_space.h"
#include "support/resource_manager_fixture.h"
#include "support/size_limited_folder.h"

namespace OrvoABManager::test {
namespace {

namespace fs = std::filesystem;

struct Owner : tilehaven::Component {};

tilehaven::FrameTask<> Record(std::string& error, bool& finished) {
  try {
    co_await RecordVersionAfterSwitch("Hall", "7");
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  finished = true;
}

class VersionAfterSwitchTest : public ManagerTest {
 protected:
  // Runs the record to its end; its error, empty on success.
  std::string RunRecord() {
    auto& owner = tilehaven::SceneObject::Create("Owner").AddComponent<Owner>();
    std::string error;
    bool finished = false;
    engine->StartTask(owner, Record(error, finished));
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < giveUp) engine->RunFrame();
    EXPECT_TRUE(finished);
    return error;
  }

  std::string Names() const {
    std::set<std::string> sorted;
    for (const auto& entry : fs::directory_iterator(OrvoABTools::DataPath("Hall"))) sorted.insert(entry.path().filename().string());
    std::string names;
    for (const std::string& name : sorted) names += name + " ";
    return names;
  }
};

TEST_F(VersionAfterSwitchTest, WritesTheVersionOrSaysTheDiskIsFull) {
  tilehaven::test::SizeLimitedFolder disk(DataRoot(), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  fs::create_directories(OrvoABTools::DataPath("Hall"));
  tilehaven::test::WriteFile(OrvoABTools::LocalResPath("Hall", "hall_a.ab"), "bundle");

  EXPECT_EQ(RunRecord(), "");
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "7");
  EXPECT_EQ(Names(), "hall_a.ab version.txt ");

  fs::remove(OrvoABTools::LocalResPath("Hall", "version.txt"));
  disk.LeaveFree(0);
  std::string error = RunRecord();
  EXPECT_EQ(error.rfind(std::string("cannot record version 7 of project Hall (its files are in place): ") + kDiskFullText, 0), 0u) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(Names(), "hall_a.ab ");
}

}  // namespace
}  // namespace OrvoABManager::test
