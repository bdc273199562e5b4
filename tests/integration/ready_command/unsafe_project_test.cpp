// `tilehaven ready` given a project name that leaves the data directory.
#include <gtest/gtest.h>

#include "ready_runner.h"

namespace tilehaven::test {
namespace {

TEST_F(ReadyCommandTest, AProjectNameThatLeavesTheDataDirectoryTouchesNothing) {
  // "../evil" names work()/evil below the data directory and app/evil below the built-in root,
  // where a "built-in copy" waits to be extracted over the folder outside.
  fs::create_directories(app() / "evil" / kPlatform);
  files::WriteText(app() / "evil" / kPlatform / "project_build_info.json", R"({"version":"1","bundleInfos":[]})");
  fs::create_directories(work() / "evil" / kPlatform);
  files::WriteText(work() / "evil" / kPlatform / "keep.txt", "not the shell's");
  Serve();
  ReadyRun run = Ready(Arguments("../evil"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("tilehaven ready: refusing the project name \"../evil\": it is not one safe folder name"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(work() / "evil" / kPlatform / "keep.txt").value(), "not the shell's");
  EXPECT_FALSE(fs::exists(work() / "evil" / kPlatform / "version.txt"));
}

}  // namespace
}  // namespace tilehaven::test
