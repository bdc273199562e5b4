// Readiness end to end: every verdict through ReadyRes against the dev server and nginx, the
// progress formulas, and failures that stop it.
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline_fixture.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::CheckUpdateResult;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::ReadyResRequest;
using OrvoABManager::UpdateType;

// Runs readiness against a real server and compares both the reported verdicts and the files left
// on disk. A test packs projects with BuildProject into the served folder, may install one through
// UpdateOrDownloadRes so that a local copy exists, then calls ReadyRes and runs it to its end.
// What is installed, served and built in before that call decides the verdict, so the order of
// these steps matters. Progress is judged from samples taken on the way, and the absence of
// downloads from the server's request log.
class ReadyTest : public PipelineTest {
 protected:
  // Filler text repeats when seeds differ by a multiple of 26, because it is computed modulo 26.
  // Versions meant to differ therefore need seeds that differ modulo 26; bundles b0 to b2 use
  // seed, seed + 1 and seed + 2.
  ProjectSpec Spec(const std::string& name, const std::string& version, int seed) { return ManyBundles(name, version, 3, 20000, seed); }
  void Install(const ProjectSpec& spec) {
    BuildProject(spec, work(), site());
    auto install = AssetBundleManager::UpdateOrDownloadRes(spec.name);
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
  }
  // Returns a value, so it has to use EXPECT_TRUE where Install uses ASSERT_TRUE. Samples are
  // taken only while the request is unfinished; the final progress is not among them and is read
  // from the returned request.
  std::shared_ptr<ReadyResRequest> Ready(const std::string& project, std::vector<float>* progress = nullptr) {
    auto ready = AssetBundleManager::ReadyRes(project);
    EXPECT_TRUE(Run(ready, [&] {
      if (progress != nullptr && !ready->isDone()) progress->push_back(ready->progress());
    }));
    return ready;
  }
  std::size_t BundleGets(const std::string& project) const {
    std::size_t count = 0;
    for (const LoggedRequest& request : Log()) {
      // The prefix with both slashes counts /Hall/1/... for "Hall" but neither /HallX/... nor
      // /versions/Hall/version.txt. The description is left out because even a check without
      // downloads fetches it.
      if (request.method == "GET" && request.path.rfind("/" + project + "/", 0) == 0 &&
          request.path.find("project_build_info.json") == std::string::npos) {
        ++count;
      }
    }
    return count;
  }
};

struct VerdictCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  UpdateType verdict;
  bool nginx;
};

class ReadyVerdictTest : public ReadyTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(ReadyVerdictTest, EndsWithTheServersVersionComplete) {
  const VerdictCase& item = GetParam();
  if (item.nginx) {
    ServeWithNginx();
  } else {
    ServeWithDevServer();
  }
  ProjectSpec first = Spec("Hall", "1", 0);
  // Seeds 40 to 42 are 14 to 16 modulo 26, clear of the first version's 0 to 2, so the bundles
  // differ between the versions.
  ProjectSpec second = Spec("Hall", "2", 40);
  std::string expected = "2";
  switch (item.verdict) {
    case UpdateType::Download: BuildProject(second, work(), site()); break;
    case UpdateType::DownloadZip:
      second.zip = true;
      BuildProject(second, work(), site());
      break;
    case UpdateType::Update:
      Install(first);
      BuildProject(second, work(), site());
      break;
    case UpdateType::ExtractLocal:
      // Version 1 goes to the built-in folder as well, version 2 only to the server. With nothing
      // installed, readiness copies version 1 and then updates, which is why 2 is still expected.
      BuildProject(first, work(), site(), builtin());
      BuildProject(second, work(), site());
      break;
    // Only DontNeedUpdate gets here: the installed version is also the newest on the server, so it
    // must stay at 1.
    default:
      Install(first);
      expected = "1";
      break;
  }
  auto ready = Ready("Hall");
  ASSERT_EQ(ready->error(), "");
  ASSERT_EQ(ready->results().size(), 1u);
  EXPECT_EQ(ready->results()[0]->updateType, item.verdict);
  EXPECT_EQ(ready->currentProjectName, "Hall");
  EXPECT_FLOAT_EQ(ready->progress(), 1.0f);
  EXPECT_EQ(Mismatch("Hall", expected), "");
  EXPECT_EQ(LocalVersion("Hall"), expected);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, ReadyVerdictTest,
                         testing::Values(VerdictCase{"Download", UpdateType::Download, false},
                                         VerdictCase{"DownloadZip", UpdateType::DownloadZip, false},
                                         VerdictCase{"Update", UpdateType::Update, false},
                                         VerdictCase{"ExtractLocal", UpdateType::ExtractLocal, false},
                                         VerdictCase{"DontNeedUpdate", UpdateType::DontNeedUpdate, false},
                                         VerdictCase{"DownloadOnNginx", UpdateType::Download, true},
                                         VerdictCase{"DownloadZipOnNginx", UpdateType::DownloadZip, true},
                                         VerdictCase{"UpdateOnNginx", UpdateType::Update, true}),
                         [](const testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST_F(ReadyTest, AnExtractedProjectRisesToHalfWhileCopyingThenToOneWhileUpdating) {
  ServeWithDevServer();
  BuildProject(Spec("Hall", "1", 0), work(), site(), builtin());
  BuildProject(Spec("Hall", "2", 40), work(), site());
  std::vector<float> progress;
  auto ready = Ready("Hall", &progress);
  ASSERT_EQ(ready->error(), "");
  EXPECT_EQ(ready->updateType, UpdateType::ExtractLocal);
  EXPECT_EQ(LocalVersion("Hall"), "2");
  const auto files = static_cast<float>(ReadDescription(builtin() / "Hall" / kPlatform).bundleInfos.size());
  bool copying = false, updating = false;
  for (std::size_t i = 0; i < progress.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(progress[i], progress[i - 1]) << "at sample " << i;
    }
    if (progress[i] > 0.0f && progress[i] <= 0.5f && !updating) {
      copying = true;
      // With 4 files the second copy gives 2 / 4 halved, 0.25, and 0.25 * 2 * 4 is 2 again. A
      // result that is not a whole number of files breaks the formula.
      float copied = progress[i] * 2.0f * files;  // (i + 1) / n of the files, halved
      EXPECT_NEAR(copied, std::round(copied), 1e-3) << progress[i];
    }
    if (progress[i] > 0.5f) updating = true;
    EXPECT_LE(progress[i], 1.0f);
  }
  EXPECT_TRUE(copying) << progress.size();
  EXPECT_TRUE(updating) << "the follow-up readiness downloads version 2 between 0.5 and 1";
}

TEST_F(ReadyTest, TheSecondOfThreeProjectsDownloadsUpToTwoThirds) {
  ServeWithDevServer();
  Install(Spec("B", "1", 0));
  ProjectSpec hall = Spec("Hall", "1", 10);
  hall.dependenceProject = {"A", "B"};
  Install(hall);
  // A reaches the server only after Hall is installed and is not installed itself, so it is the
  // one project left to download.
  BuildProject(Spec("A", "1", 20), work(), site());
  std::vector<float> progress;
  std::vector<std::int64_t> needWhileA;
  auto ready = AssetBundleManager::ReadyRes("Hall");
  ASSERT_TRUE(Run(ready, [&] {
    if (ready->isDone()) return;
    progress.push_back(ready->progress());
    if (ready->currentProjectName == "A") needWhileA.push_back(ready->NeedDownloadedSize);
  }));
  ASSERT_EQ(ready->error(), "");
  ASSERT_EQ(ready->results().size(), 3u);
  EXPECT_EQ(ready->results()[0]->updateType, UpdateType::DontNeedUpdate);
  EXPECT_EQ(ready->results()[1]->updateType, UpdateType::Download);
  EXPECT_EQ(ready->results()[2]->updateType, UpdateType::DontNeedUpdate);
  EXPECT_EQ(ready->updateType, UpdateType::DontNeedUpdate) << "the last project reached";
  ASSERT_FALSE(progress.empty());
  // A stands second of three, so even its finished download accounts for 2/3 at most; the jump to
  // 1 comes with completion, which the samples leave out. The 1e-6 allows for float rounding.
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 2.0f / 3.0f + 1e-6f);
  EXPECT_GT(*std::max_element(progress.begin(), progress.end()), 0.0f);
  ASSERT_FALSE(needWhileA.empty());
  EXPECT_EQ(needWhileA.back(), ready->results()[1]->updateSize);
  EXPECT_EQ(Mismatch("A", "1"), "");
}

TEST_F(ReadyTest, ProjectsThatAreCurrentDownloadNothingAndJumpToOne) {
  ServeWithDevServer();
  Install(Spec("A", "1", 0));
  ProjectSpec hall = Spec("Hall", "1", 10);
  hall.dependenceProject = {"A"};
  Install(hall);
  // Drops the requests made by the installs, so that the log covers ReadyRes alone.
  fs::resize_file(requestLog(), 0);
  std::vector<float> progress;
  auto ready = Ready("Hall", &progress);
  ASSERT_EQ(ready->error(), "");
  for (float value : progress) EXPECT_EQ(value, 0.0f);
  EXPECT_FLOAT_EQ(ready->progress(), 1.0f);
  EXPECT_EQ(BundleGets("Hall") + BundleGets("A"), 0u);
}

TEST_F(ReadyTest, AnUpToDateProjectAsksTheServerOnceForItsVersionAndDescription) {
  ServeWithDevServer();
  Install(Spec("Hall", "1", 10));
  fs::resize_file(requestLog(), 0);
  auto ready = Ready("Hall");
  ASSERT_EQ(ready->error(), "");
  EXPECT_EQ(ready->results().at(0)->updateType, UpdateType::DontNeedUpdate);
  std::vector<LoggedRequest> log = Log();
  EXPECT_EQ(RequestsFor(log, "/versions/Hall/version.txt").size(), 1u) << "the dependency query's answer serves the check";
  EXPECT_EQ(RequestsFor(log, "/project_build_info.json").size(), 1u);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ReadyTest, ADependencyWhoseCheckFailsStopsBeforeAnyDownload) {
  ServeWithDevServer({"--status", "/versions/A/version.txt=404"});
  ProjectSpec hall = Spec("Hall", "1", 10);
  hall.dependenceProject = {"A"};
  BuildProject(hall, work(), site());
  BuildProject(Spec("A", "1", 0), work(), site());
  auto ready = Ready("Hall");
  // The prefixes nest from the outermost step inwards: readiness, update check, project A, version
  // query, HTTP status.
  EXPECT_EQ(ready->error(), "准备资源失败,检测更新出错:检测A资源出错:获取版本出错:HTTP/1.1 404 Not Found");
  EXPECT_EQ(BundleGets("Hall") + BundleGets("A"), 0u);
  EXPECT_FALSE(fs::exists(LocalFolder("Hall")));
}

TEST_F(ReadyTest, ADependencyNamedOutsideTheDataDirectoryIsRefused) {
  ServeWithDevServer();
  BuildProject(Spec("Hall", "1", 10), work(), site());
  fs::path server = ServerProjectFolder(site(), "Hall", "1");
  ProjectBuildInfo description = ReadDescription(server);
  // The description is rewritten after packing while the bundles stay as packed, so the refusal
  // has to come from the dependency's name, which the error must quote.
  description.dependenceProject = {"../evil"};
  files::WriteText(server / "project_build_info.json", description.ToJson());
  auto ready = Ready("Hall");
  EXPECT_NE(ready->error().find("\"../evil\""), std::string::npos) << ready->error();
  EXPECT_FALSE(fs::exists(data() / "evil"));
  EXPECT_FALSE(fs::exists(LocalFolder("Hall")));
}

TEST_F(ReadyTest, GivenResultsAreHandledInOrderUntilTheFirstError) {
  ServeWithDevServer();
  BuildProject(Spec("A", "1", 0), work(), site());
  auto init = AssetBundleManager::InitializeAsync();
  ASSERT_TRUE(Run(init));
  auto none = AssetBundleManager::ReadyRes(std::vector<std::shared_ptr<CheckUpdateResult>>{});
  EXPECT_TRUE(none->isDone()) << "nothing to do completes at once";
  EXPECT_EQ(none->error(), "");

  // Both results are made by hand instead of by a check. A could be downloaded, but it stands
  // after the error and must be left untouched.
  auto missing = std::make_shared<CheckUpdateResult>("Hall");
  missing->updateType = UpdateType::Error;
  missing->message = "缺少Hall资源！";
  auto download = std::make_shared<CheckUpdateResult>("A");
  download->updateType = UpdateType::Download;
  auto ready = AssetBundleManager::ReadyRes(std::vector<std::shared_ptr<CheckUpdateResult>>{missing, download});
  ASSERT_TRUE(Run(ready));
  EXPECT_EQ(ready->error(), "准备资源失败,缺少Hall资源！");
  EXPECT_EQ(ready->currentProjectName, "Hall");
  EXPECT_FALSE(fs::exists(LocalFolder("A")));
}

TEST_F(ReadyTest, AProjectMissingInLocalModeFails) {
  WriteProfiles(R"({"profiles":[{"name":"Default","updateModel":1}]})");
  auto ready = Ready("Hall");
  EXPECT_EQ(ready->error(), "准备资源失败,缺少Hall资源！");
  EXPECT_EQ(ready->updateType, UpdateType::Error);
}

TEST_F(ReadyTest, AnEmptyProjectNameFailsAfterTheFrame) {
  auto ready = AssetBundleManager::ReadyRes("");
  // Even this early failure is not reported inside the call; the caller gets an unfinished request
  // and waits for it as for any other.
  EXPECT_FALSE(ready->isDone());
  ASSERT_TRUE(Run(ready));
  EXPECT_EQ(ready->error(), "项目名不能为空!");
}

}  // namespace
}  // namespace tilehaven::test
