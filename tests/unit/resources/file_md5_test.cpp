// FileMD5Request: whole and incremental digests and how many frames they take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/util/md5.h"
#include "resources/OrvoABTools.h"
#include "resources/requests/FileMD5Request.h"
#include "support/resource_manager_fixture.h"

namespace OrvoABManager {
namespace {

// Checks the digest requests returned by OrvoABTools::CaculateFileMD5: the digest, the error text
// and the number of engine frames until isDone. Each test starts a request on a path under the
// fixture's folder and steps the engine through FramesUntilDone. The first read happens inside the
// call itself, so a frame count covers only what follows it.
class FileMD5Test : public test::ManagerTest {
 protected:
  // A sparse file of `length` bytes with a marker in the middle, so the digest covers real data.
  std::string SparseFile(std::int64_t length) {
    std::string path = (folder.path() / ("sparse-" + std::to_string(length))).string();
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    // ftruncate sets the length without writing the bytes, so even the 100 MiB case is cheap to
    // create.
    EXPECT_EQ(::ftruncate(fd, length), 0);
    EXPECT_EQ(::pwrite(fd, "marker", 6, length / 2), 6);
    ::close(fd);
    return path;
  }
  // Frames until the request is done.
  int FramesUntilDone(const std::shared_ptr<FileMD5Request>& request) {
    int frames = 0;
    // The cap turns a request that never finishes into a wrong count of 1000 instead of a hanging
    // test.
    while (!request->isDone() && frames < 1000) {
      engine->RunFrame();
      ++frames;
    }
    return frames;
  }
};

TEST_F(FileMD5Test, SmallFileInOneStepCompletedAFrameLater) {
  std::string path = (folder.path() / "small.ab").string();
  test::WriteFile(path, "hello bundle");
  auto request = OrvoABTools::CaculateFileMD5(path);
  EXPECT_FALSE(request->isDone()) << "never done in the frame it started";
  EXPECT_EQ(request->md5, tilehaven::Md5::Of("hello bundle")) << "digested in the first step";
  EXPECT_EQ(OrvoABTools::CaculateFileMD5(path), request) << "shared under its path";
  EXPECT_EQ(FramesUntilDone(request), 1);
  EXPECT_EQ(request->error(), "");
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
}

TEST_F(FileMD5Test, EmptyFileHasTheDigestOfNothing) {
  std::string path = (folder.path() / "empty").string();
  test::WriteFile(path, "");
  auto request = OrvoABTools::CaculateFileMD5(path);
  FramesUntilDone(request);
  EXPECT_EQ(request->md5, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(FileMD5Test, LargeFilesAreReadOverFrames) {
  struct Case {
    std::int64_t length;
    int frames;  // frames after the call until done: reading frames after the first, plus one
  };
  // The first length is one byte under 50 MiB and finishes like a small file. At 52428800 there
  // are 50 blocks of 1048576 and three pauses, so 3 + 1 = 4 frames. The last length needs a 101st
  // block but no further pause, hence 7 again.
  for (const Case& large : {Case{52428799, 1}, Case{52428800, 4}, Case{104857600, 7}, Case{104857600 + 1, 7}}) {
    std::string path = SparseFile(large.length);
    auto request = OrvoABTools::CaculateFileMD5(path);
    EXPECT_EQ(FramesUntilDone(request), large.frames) << large.length;
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->md5, OrvoABTools::md5file(path)) << large.length;
    std::filesystem::remove(path);
  }
}

TEST_F(FileMD5Test, BlockSizeIsATwoHundredthClamped) {
  EXPECT_EQ(FileMD5Request::BlockSize(52428800), 1048576) << "50 blocks, three pauses";
  EXPECT_EQ(FileMD5Request::BlockSize(209715200), 1048576);
  // 268435456 / 200 is 1342177.28, and the fraction is dropped.
  EXPECT_EQ(FileMD5Request::BlockSize(268435456), 1342177);
  EXPECT_EQ(FileMD5Request::BlockSize(4194304000), 20971520);
  // A two-hundredth would be 42949672, so the ceiling of 20971520 applies; the line above reaches
  // that ceiling exactly.
  EXPECT_EQ(FileMD5Request::BlockSize(8589934592), 20971520);
}

TEST_F(FileMD5Test, UnreadableFileFailsAFrameLater) {
  std::string missing = (folder.path() / "missing.ab").string();
  auto request = OrvoABTools::CaculateFileMD5(missing);
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(FramesUntilDone(request), 1);
  EXPECT_EQ(request->error(), "md5file() fail, error:cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(request->md5, "");

  // A directory exists, so it must fail with a text of its own rather than the missing-file one.
  auto directory = OrvoABTools::CaculateFileMD5(folder.path().string());
  FramesUntilDone(directory);
  EXPECT_NE(directory->error().find("not a regular file"), std::string::npos) << directory->error();
}

}  // namespace
}  // namespace OrvoABManager
