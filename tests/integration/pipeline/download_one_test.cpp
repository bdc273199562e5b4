// On-demand download of one bundle with its dependencies, from the server and from the built-in data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "pipeline_fixture.h"
#include "raw_zip.h"
#include "resources/disk_space.h"
#include "resources/requests/DownloadOneAssetBundleRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"
#include "support/size_limited_folder.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::BundleInfo;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::UpdateType;

// Downloads single bundles of a small project in which lua needs ui, ui needs common, and audio
// stands apart. The tests compare the local files with the server's or the built-in ones, and the
// request log shows which files were really fetched. Seeds count up from the given one, so seed 0
// gives the bundles 0 to 3 and seed 30 gives 30 to 33; two versions with the same seed differ only
// in what a test changes.
ProjectSpec Hall(const std::string& version, int seed) {
  ProjectSpec spec;
  spec.version = version;
  for (const char* bundle : {"lua", "ui", "common", "audio"}) spec.bundles[bundle]["data.txt"] = Filler(5000, seed++);
  spec.bundleDependencies = {{"lua", {"ui"}}, {"ui", {"common"}}};
  return spec;
}

class DownloadOneTest : public PipelineTest {
 protected:
  // Returns the finished request without judging its error, because many tests expect one.
  std::shared_ptr<OrvoABManager::DownloadOneAssetBundleRequest> DownloadOne(const std::string& bundle) {
    auto request = AssetBundleManager::DownloadOneAssetBundle("Hall", bundle);
    EXPECT_TRUE(Run(request));
    return request;
  }
  // Keeps the order of the log and only the last part of each path. Requests by other methods or
  // outside /Hall/ are dropped.
  std::vector<std::string> Gets() const {
    std::vector<std::string> names;
    for (const LoggedRequest& request : Log()) {
      if (request.method == "GET" && request.path.rfind("/Hall/", 0) == 0) names.push_back(fs::path(request.path).filename().string());
    }
    return names;
  }
  // Empty when these files of `folder` are in the data directory with the same bytes.
  std::string Differences(const fs::path& folder, const std::vector<std::string>& names) const {
    std::string wrong;
    for (const std::string& name : names) {
      fs::path local = LocalFolder("Hall") / name;
      // Existence is tested first, so a missing file is reported by name instead of being read.
      if (!fs::exists(local) || ReadFileBytes(local).value() != ReadFileBytes(folder / name).value()) wrong += name + " ";
    }
    return wrong;
  }
  fs::path Server(const std::string& version) const { return ServerProjectFolder(site(), "Hall", version); }
  // The description, the manifest bundle, which is named after the platform, and lua with its
  // direct and indirect dependencies.
  const std::vector<std::string> luaFiles{"project_build_info.json", kPlatform, "hall_lua.ab", "hall_ui.ab", "hall_common.ab"};
};

TEST_F(DownloadOneTest, FetchesTheBundleWithItsDependenciesAndNothingElse) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  auto request = DownloadOne("lua");
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->updateType, UpdateType::Update);
  EXPECT_EQ(Differences(Server("1"), luaFiles), "");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_audio.ab"));
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt) << "the project as a whole is not current";

  // Empties the log, so that Gets shows only what the second request fetches.
  fs::resize_file(requestLog(), 0);
  auto again = DownloadOne("lua");
  ASSERT_EQ(again->error(), "");
  EXPECT_EQ(again->updateType, UpdateType::DontNeedUpdate);
  EXPECT_EQ(Gets(), std::vector<std::string>{}) << "the description of this version is cached; every digest matches";
}

TEST_F(DownloadOneTest, WithoutRoomOnTheDiskNoBundleIsFetched) {
  // The data directory becomes a 4 MiB disk of its own with 256 KiB left free. Where such a disk
  // cannot be mounted, the test is skipped rather than failed.
  SizeLimitedFolder disk(data(), 4 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  disk.LeaveFree(256 * 1024);
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  auto request = DownloadOne("lua");
  // Only the start of the message is compared; the needed amount is checked as far as "1." and the
  // digits after it are left open.
  EXPECT_EQ(request->error().rfind(std::string(OrvoABManager::kDiskFullText) + "the download of lua of project Hall needs 1.", 0), 0u)
      << request->error();
  // The description and the manifest may still be fetched; bundle files are recognised by their
  // "hall_" prefix.
  for (const std::string& name : Gets()) EXPECT_EQ(name.rfind("hall_", 0), std::string::npos) << name;
}

TEST_F(DownloadOneTest, ACorruptDependencyIsFetchedAgainOnce) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  ASSERT_EQ(DownloadOne("lua")->error(), "");
  // The new bytes no longer match the listed digest. Only this file may be fetched again, not the
  // bundles that depend on it.
  files::WriteText(LocalFolder("Hall") / "hall_common.ab", "damaged");
  fs::resize_file(requestLog(), 0);
  auto request = DownloadOne("lua");
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->updateType, UpdateType::Update);
  EXPECT_EQ(Gets(), std::vector<std::string>{"hall_common.ab"});
  EXPECT_EQ(Differences(Server("1"), luaFiles), "");
}

TEST_F(DownloadOneTest, ANewManifestIsReadAfterItsDownloadEvenWhileTheOldOneIsOpen) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  ASSERT_EQ(DownloadOne("lua")->error(), "");
  // Besides checking the order, this call makes the manager read version 1's manifest before
  // version 2 replaces the file.
  ASSERT_EQ(AssetBundleManager::GetAssetBundleDependences("Hall", "hall_lua"), (std::vector<std::string>{"hall_ui", "hall_common"}));
  // The seed stays the same, so the bundles' contents do too and the dependencies are what
  // changes: lua now needs audio alone.
  ProjectSpec second = Hall("2", 0);
  second.bundleDependencies = {{"lua", {"audio"}}};
  BuildProject(second, work(), site());
  auto request = DownloadOne("lua");
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(Differences(Server("2"), {kPlatform, "hall_lua.ab", "hall_audio.ab"}), "");
  // An answer from the old manifest would still name hall_ui and hall_common.
  EXPECT_EQ(AssetBundleManager::GetAssetBundleDependences("Hall", "hall_lua"), std::vector<std::string>{"hall_audio"});
}

TEST_F(DownloadOneTest, ADependencyTheServerDoesNotListFailsBeforeAnyBundleIsFetched) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  ProjectBuildInfo description = ReadDescription(Server("1"));
  // Only the description loses hall_common.ab; the manifest still names it as a dependency of ui,
  // so the two disagree.
  std::erase_if(description.bundleInfos, [](const BundleInfo& bundle) { return bundle.bundleName == "hall_common.ab"; });
  files::WriteText(Server("1") / "project_build_info.json", description.ToJson());
  auto request = DownloadOne("lua");
  EXPECT_EQ(request->error(), "未在服务端配置中发现文件:hall_common.ab");
  // The manifest has to be fetched before the dependencies are known, so these two requests are
  // expected, but no bundle.
  EXPECT_EQ(Gets(), (std::vector<std::string>{"project_build_info.json", kPlatform}));
}

TEST_F(DownloadOneTest, AFailedManifestDownloadNamesItsUrlAndWhyItFailed) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  // The description still lists the manifest, so the request gets as far as asking for it.
  fs::remove(Server("1") / kPlatform);
  auto request = DownloadOne("lua");
  // The platform name appears twice because the manifest has the same name as the folder that
  // holds it.
  std::string url = serverUrl() + "/Hall/1/" + kPlatform + "/" + kPlatform;
  EXPECT_EQ(request->error(), "下载" + url + ":出错:HTTP/1.1 404 Not Found");
}

TEST_F(DownloadOneTest, NamesThatWouldLeaveTheDataDirectoryAreRefused) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  // The file name is built as "hall_" + name + ".ab", so the climbing path ends up in the middle
  // of it.
  auto byName = DownloadOne("../evil");
  EXPECT_NE(byName->error().find("names the file \"hall_../evil.ab\""), std::string::npos) << byName->error();

  // A manifest that names "../evil" as a dependency does not load: no dependencies can be known.
  std::string index =
      R"({"format":1,"bundle":"StandaloneLinux64","assets":[{"name":"AssetBundleManifest","kind":"manifest","entry":"manifest/AssetBundleManifest.json"}]})";
  std::string manifest = R"({"format":1,"bundles":[{"name":"hall_lua.ab","dependencies":["../evil"]}]})";
  WriteRawZip(Server("1") / kPlatform, {{"__bundle__.json", index}, {"manifest/AssetBundleManifest.json", manifest}});
  ProjectBuildInfo description = ReadDescription(Server("1"));
  for (BundleInfo& bundle : description.bundleInfos) {
    // The description must carry the digest of the replaced manifest; otherwise the download would
    // fail on the digest and the manifest would never be read.
    if (bundle.bundleName == kPlatform) bundle.md5 = OrvoABManager::OrvoABTools::md5file((Server("1") / kPlatform).string());
  }
  files::WriteText(Server("1") / "project_build_info.json", description.ToJson());
  // Descriptions are cached between requests. Without this an earlier one, with the old digest,
  // could be used instead of the edited file.
  OrvoABManager::DownloadOneAssetBundleRequest::build_infos.clear();
  auto byManifest = DownloadOne("lua");
  EXPECT_EQ(byManifest->error().rfind("cannot read the bundle manifest of Hall", 0), 0u) << byManifest->error();
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_lua.ab"));
  for (const auto& entry : fs::recursive_directory_iterator(work())) EXPECT_NE(entry.path().filename(), "evil");
}

// The version file speaks for the whole project, so one bundle from version 2 among files of
// version 1 makes it untrue.
TEST_F(DownloadOneTest, ServerFilesOfAnotherVersionRemoveTheVersionFile) {
  ServeWithDevServer();
  BuildProject(Hall("1", 0), work(), site());
  auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(install));
  ASSERT_EQ(LocalVersion("Hall"), "1");
  ASSERT_EQ(DownloadOne("audio")->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "1") << "files of the recorded version keep it";
  // Seed 30 gives audio other bytes than seed 0, so the bundle really has to be fetched.
  BuildProject(Hall("2", 30), work(), site());
  ASSERT_EQ(DownloadOne("audio")->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
}

// Runs the same request with a profile under which files come from the built-in data; no test of
// this class starts a server.
class DownloadOneLocalTest : public DownloadOneTest {
 protected:
  void SetUp() override {
    DownloadOneTest::SetUp();
    WriteProfiles(R"({"profiles":[{"name":"Default","updateModel":1}]})");
  }
  // A file replaced by a new one gets another inode even if its bytes are the same, so this shows
  // whether a copy took place. If stat fails, the zeroed struct gives 0.
  ino_t Inode(const std::string& name) const {
    struct stat status {};
    ::stat((LocalFolder("Hall") / name).c_str(), &status);
    return status.st_ino;
  }
};

TEST_F(DownloadOneLocalTest, CopiesTheBundleAndItsDependenciesFromTheBuiltInDataOnce) {
  BuildProject(Hall("1", 0), work(), site(), builtin());
  auto request = DownloadOne("lua");
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(request->updateType, UpdateType::ExtractLocal);
  fs::path shipped = builtin() / "Hall" / kPlatform;
  EXPECT_EQ(Differences(shipped, luaFiles), "");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_audio.ab"));
  EXPECT_EQ(AssetBundleManager::DependenceBundle(), nullptr) << "the shared manifest slot is left empty";

  std::vector<ino_t> before{Inode("hall_lua.ab"), Inode("hall_ui.ab"), Inode("hall_common.ab")};
  files::WriteText(LocalFolder("Hall") / "hall_ui.ab", "damaged");
  // Read after the damage, because writing the file may itself have changed the inode. The later
  // difference then comes from the repair alone.
  ino_t damaged = Inode("hall_ui.ab");
  ASSERT_EQ(DownloadOne("lua")->error(), "");
  EXPECT_EQ(Inode("hall_lua.ab"), before[0]) << "a file whose digest matches is not copied again";
  EXPECT_EQ(Inode("hall_common.ab"), before[2]);
  EXPECT_NE(Inode("hall_ui.ab"), damaged);
  EXPECT_EQ(Differences(shipped, luaFiles), "");
}

// No project is built here, so the built-in folder has no Hall to copy from and the error names
// the project.
TEST_F(DownloadOneLocalTest, WithoutABuiltInCopyItFails) { EXPECT_EQ(DownloadOne("lua")->error(), "缺少资源:Hall"); }

}  // namespace
}  // namespace tilehaven::test
