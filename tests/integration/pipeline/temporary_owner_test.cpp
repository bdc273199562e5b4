// Temporary download files carry what they belong to: one left by a download of another
// description is started over instead of being continued or moved into place.
#include <gtest/gtest.h>

#include "pipeline_fixture.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/temporary_file_claim.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::DownloadFileRequest;
using OrvoABManager::TemporaryFileOwner;

// Checks whether a download continues or discards a temporary file found beside its destination,
// depending on the owner recorded for it. SetUp puts the wanted file on the server,
// LeaveTemporaryFile plays the earlier download, and the test then runs a real one to the same
// destination. The Range header in the server's log shows which path was taken, and the
// destination's bytes show that nothing old was kept.
class TemporaryOwnerTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    files::WriteText(site() / "b.ab", content);
    ServeWithDevServer();
  }
  std::string Destination() const { return (work() / "out" / "b.ab").string(); }
  std::string Temporary() const { return Destination() + DownloadFileRequest::tempSuffix; }
  std::string Url() const { return serverUrl() + "/b.ab"; }
  // A temporary file of `bytes`, claimed by a download of `owner`.
  void LeaveTemporaryFile(const std::string& bytes, const TemporaryFileOwner& owner) {
    fs::create_directories(work() / "out");
    // Records the owner first; the bytes are then written under that claim.
    OrvoABManager::OpenTemporaryFile(Temporary(), owner);
    files::WriteText(Temporary(), bytes);
  }

  std::string content = Filler(10000, 7);
};

TEST_F(TemporaryOwnerTest, ATemporaryFileOfAnotherDescriptionIsStartedOver) {
  struct Case {
    const char* name;
    std::string bytes;  // what the earlier download left
    TemporaryFileOwner owner;
  };
  const std::string older = Filler(10000, 99);
  // The complete older file has the very 10000 bytes the new download expects, so its length
  // cannot tell them apart; the recorded owner must.
  const Case cases[] = {
      {"older version, cut short", older.substr(0, 4000), {serverUrl() + "/old/b.ab", 10000, ""}},
      {"older version, complete", older, {serverUrl() + "/old/b.ab", 10000, ""}},
      {"same address, other length", older.substr(0, 4000), {serverUrl() + "/b.ab", 12000, ""}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    fs::remove_all(work() / "out");
    LeaveTemporaryFile(item.bytes, item.owner);
    // The log keeps growing over the cases, so each one counts from here.
    std::size_t before = RequestsFor(Log(), "/b.ab").size();
    auto download = DownloadFileRequest::Download(Url(), Destination(), 10000);
    ASSERT_TRUE(Run(download));
    EXPECT_EQ(download->error(), "");
    EXPECT_EQ(ReadFileBytes(Destination()).value(), content);
    std::vector<LoggedRequest> asked = RequestsFor(Log(), "/b.ab");
    ASSERT_EQ(asked.size(), before + 1) << "fetched, not taken from the other description's file";
    EXPECT_EQ(asked.back().range, "bytes=0-");
    EXPECT_FALSE(fs::exists(OrvoABManager::SidecarPath(Temporary()))) << "gone with the temporary file";
  }
}

TEST_F(TemporaryOwnerTest, ATemporaryFileOfTheSameDownloadIsContinued) {
  LeaveTemporaryFile(content.substr(0, 3000), {Url(), 10000, ""});
  auto download = DownloadFileRequest::Download(Url(), Destination(), 10000);
  ASSERT_TRUE(Run(download));
  EXPECT_EQ(download->error(), "");
  EXPECT_EQ(ReadFileBytes(Destination()).value(), content);
  // The 3000 bytes left behind are kept, so only offset 3000 onwards is asked for.
  EXPECT_EQ(RequestsFor(Log(), "/b.ab").back().range, "bytes=3000-");
}

}  // namespace
}  // namespace tilehaven::test
