// Built-in resources by path: "Dir/Name" is "<root>/Dir/Name.json", and nothing outside the root.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/builtin_resources.h"
#include "platform/process_reset.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

TEST(BuiltInResourcesTest, LoadsByPathAndRefusesWhatLeavesTheFolder) {
  ResetProcessState();
  test::TemporaryFolder folder;
  std::filesystem::create_directories(folder / "resources/StartUp");
  std::ofstream(folder / "resources/StartUp/StartUpPanel.json") << "{\"format\": 1}";
  std::ofstream(folder / "secret.json") << "{}";
  EXPECT_FALSE(BuiltInResources::LoadText("StartUp/StartUpPanel")) << "no root set";
  BuiltInResources::SetRoot(folder / "resources");

  EXPECT_EQ(BuiltInResources::LoadText("StartUp/StartUpPanel"), "{\"format\": 1}");
  for (const char* path : {"StartUp/Missing", "StartUp", "", "../secret", "StartUp/../../secret", "/etc/passwd",
                           "StartUp//StartUpPanel", "StartUp/StartUpPanel/"}) {
    EXPECT_FALSE(BuiltInResources::LoadText(path)) << path;
  }
  ResetProcessState();
  EXPECT_TRUE(BuiltInResources::Root().empty());
}

}  // namespace
}  // namespace tilehaven
