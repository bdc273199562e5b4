// AssetBundleManager's bundle loading on packed projects: ids, dependency order, the manifest
// slot, missing files, load-all, unloading, and names that must not become paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "bundle_projects.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/bundle/tree_assets.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/LoadAllAssetBundlesRequest.h"
#include "resources/requests/LoadAssetBundleRequest.h"

namespace OrvoABManager {
namespace {

namespace fs = std::filesystem;
using tilehaven::AssetBundle;
using tilehaven::test::kPlatform;

// The helpers look at the manager's own registry and at expected file paths. Together with
// OpenBundleFiles they let a test compare what the manager lists with what the platform really has
// open.
class BundleLoadingTest : public tilehaven::test::BundleProjectTest {
 protected:
  // The ids come in the registry's order, which the tests expect to be alphabetical and not the
  // order of opening. An unknown project and a known one with no bundles both give an empty list,
  // so a test that needs the difference must ask AssetBundles() itself.
  static std::vector<std::string> Registered(const std::string& project) {
    std::vector<std::string> ids;
    auto found = AssetBundleManager::AssetBundles().find(project);
    if (found == AssetBundleManager::AssetBundles().end()) return ids;
    for (const auto& [id, bundle] : found->second) ids.push_back(id);
    return ids;
  }
  std::string HallPath(const std::string& file) const { return ProjectFile("Hall", file).string(); }
};

TEST_F(BundleLoadingTest, PathsAndSuffixes) {
  // The suffix is added only when the caller passes it; the second call gets none even though Hall
  // has one. The case of the name is left as given.
  EXPECT_EQ(AssetBundleManager::GetAssetBundlePath("Hall", "hall_ui", ".ab"), HallPath("hall_ui.ab"));
  EXPECT_EQ(AssetBundleManager::GetAssetBundlePath("Hall", "Hall_UI"), HallPath("Hall_UI"));
  EXPECT_EQ(AssetBundleManager::GetAssetBundleSuffix("Hall"), ".ab");
  EXPECT_EQ(AssetBundleManager::GetAssetBundleSuffix("Room"), "");
  EXPECT_EQ(AssetBundleManager::GetAssetBundleSuffix("Absent"), "");
  // A project that is absent gives an empty suffix, as Room does, but the answer is not stored.
  EXPECT_FALSE(AssetBundleManager::suffixs.contains("Absent"));

  // Read once for the process: a changed description is not seen.
  fs::path description = ProjectFile("Hall", "project_build_info.json");
  std::string text = tilehaven::files::ReadText(description);
  // The five characters replaced are .ab and its two quotes. If the packed description no longer
  // held that text, replace would throw instead of leaving the test to pass on an unchanged file.
  text.replace(text.find("\".ab\""), 5, "\".bundle\"");
  tilehaven::files::WriteText(description, text);
  EXPECT_EQ(AssetBundleManager::GetAssetBundleSuffix("Hall"), ".ab");
}

TEST_F(BundleLoadingTest, SynchronousLoadOpensTheBundleThenItsDependenciesInManifestOrder) {
  // The list is complete and flat: lua needs ui, and ui needs common and audio, yet a single query
  // for lua returns all three.
  EXPECT_EQ(AssetBundleManager::GetAssetBundleDependences("Hall", "hall_lua"),
            (std::vector<std::string>{"hall_ui", "hall_common", "hall_audio"}));
  std::shared_ptr<AssetBundle> lua = AssetBundleManager::LoadAssetBundle("Hall", "Hall_Lua");
  ASSERT_NE(lua, nullptr);
  // The manifest bundle comes first because the dependency query above already opened it. The
  // wanted bundle is opened before the bundles it depends on.
  EXPECT_EQ(OpenBundleFiles(), (std::vector<std::string>{kPlatform, "hall_lua.ab", "hall_ui.ab", "hall_common.ab", "hall_audio.ab"}));
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_common", "hall_lua", "hall_ui"}));
  EXPECT_TRUE(AssetBundleManager::IsLoadedAssetBundle("Hall", "hall_lua"));
  // LoadAssetBundle folds the case of a name, but IsLoadedAssetBundle compares project and id
  // exactly, so it has to be given the lower-case id.
  EXPECT_FALSE(AssetBundleManager::IsLoadedAssetBundle("Hall", "Hall_Lua"));
  EXPECT_FALSE(AssetBundleManager::IsLoadedAssetBundle("hall", "hall_lua"));

  // Open already: the same bundle, and the manifest is not asked again.
  AssetBundleManager::dependenceBundle->Unload(true);
  EXPECT_EQ(AssetBundleManager::LoadAssetBundle("Hall", "hall_lua"), lua);
  EXPECT_FALSE(AssetBundleManager::dependenceBundle->isLoaded());
}

TEST_F(BundleLoadingTest, AsynchronousLoadOpensWhatIsNotOpenOneFramePerBundle) {
  // With common open beforehand, the request has three files left to open out of a set of four.
  ASSERT_NE(AssetBundleManager::LoadAssetBundle("Hall", "hall_common"), nullptr);
  auto request = AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_lua");
  EXPECT_FALSE(request->isDone());
  std::vector<float> progress;
  // The bound of ten frames keeps a stuck request from hanging the test; the assertion after the
  // loop then reports it.
  for (int frame = 0; frame < 10 && !request->isDone(); ++frame) {
    Frames(1);
    progress.push_back(request->progress());
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "");
  // Progress counts bundles out of four: one after lua gives 0.25 and two after ui give 0.5.
  // Common takes no frame of its own, so 0.75 is never seen and audio brings the value to 1.
  EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 1.0f}));  // lua, ui, then audio; common was open
  EXPECT_EQ(OpenBundleFiles(), (std::vector<std::string>{kPlatform, "hall_common.ab", "hall_lua.ab", "hall_ui.ab", "hall_audio.ab"}));
  EXPECT_EQ(request->assetBundle(), AssetBundleManager::AssetBundles().at("Hall").at("hall_lua"));

  // Open already: complete on return, key released at once.
  auto again = AssetBundleManager::LoadAssetBundleAsync("Hall", "HALL_LUA");
  EXPECT_TRUE(again->isDone());
  EXPECT_EQ(again->assetBundle(), request->assetBundle());
  EXPECT_TRUE(AssetBundleManager::async_cache.empty());
}

TEST_F(BundleLoadingTest, AMissingDependencyIsSkippedAtOnceButFailsTheRequest) {
  fs::remove(ProjectFile("Hall", "hall_common.ab"));
  std::shared_ptr<AssetBundle> ui = AssetBundleManager::LoadAssetBundle("Hall", "hall_ui");
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_ui"}));
  EXPECT_TRUE(Errors().empty()) << "a missing file is skipped silently";

  // The request is stricter than the synchronous load: lua itself opens, yet the missing common
  // makes the whole request fail and hand out no bundle. What it opened is not rolled back.
  auto request = AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_lua");
  ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 20));
  EXPECT_EQ(request->error(), "AssetBundle:" + HallPath("hall_common.ab") + "加载失败!");
  EXPECT_EQ(request->assetBundle(), nullptr);
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_lua", "hall_ui"})) << "what opened stays registered";
}

TEST_F(BundleLoadingTest, AFileThatIsNoBundleIsLoggedAndTreatedAsMissing) {
  // The file exists but cannot be read as a bundle, which takes a different path from a missing
  // file: the synchronous load logs it, and still returns ui.
  tilehaven::files::WriteText(ProjectFile("Hall", "hall_audio.ab"), "damaged");
  ASSERT_NE(AssetBundleManager::LoadAssetBundle("Hall", "hall_ui"), nullptr);
  EXPECT_FALSE(AssetBundleManager::IsLoadedAssetBundle("Hall", "hall_audio"));
  std::vector<std::string> errors = Errors();
  // Two entries are expected in this order, first the platform's reason and then the manager's own
  // line with the path.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("not a zip archive"), std::string::npos) << errors[0];  // the platform's reason
  EXPECT_EQ(errors[1], "AssetBundle " + HallPath("hall_audio.ab") + " 加载失败！");

  auto request = AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_audio");
  // The second call comes while the first request is still pending, so it gets the same object
  // back.
  EXPECT_EQ(AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_audio"), request) << "one request per key";
  ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 20));
  EXPECT_EQ(request->error(), "AssetBundle:" + HallPath("hall_audio.ab") + "加载失败!");
}

TEST_F(BundleLoadingTest, TheManifestSlotHoldsOneProjectAtATime) {
  // The result is not used; the call is made because it opens Hall's manifest bundle and puts it
  // in the slot.
  AssetBundleManager::GetAssetBundleDependences("Hall", "hall_ui");
  std::shared_ptr<AssetBundle> hallManifest = AssetBundleManager::DependenceBundle();
  ASSERT_NE(hallManifest, nullptr);
  auto manifestAsset = hallManifest->LoadAsset<tilehaven::AssetBundleManifest>("AssetBundleManifest");
  EXPECT_EQ(AssetBundleManager::dependenceProjectName, "Hall");

  // Asking about another project replaces the slot and closes the previous manifest bundle, so a
  // manifest asset must not be kept across queries for different projects.
  EXPECT_EQ(AssetBundleManager::GetAssetBundleDependences("Room", "room_scenes"), std::vector<std::string>{"room_lua"});
  EXPECT_FALSE(hallManifest->isLoaded());
  EXPECT_FALSE(manifestAsset->valid()) << "closed with its loaded assets";
  EXPECT_EQ(AssetBundleManager::dependenceProjectName, "Room");
  EXPECT_EQ(AssetBundleManager::DependenceBundle()->path(), ProjectFile("Room", kPlatform));
  // The manifest bundle is kept in its slot and not in the registry, and a dependency query opens
  // none of the bundles it names.
  EXPECT_TRUE(Registered("Hall").empty());
}

TEST_F(BundleLoadingTest, WithoutAManifestBundleABundleLoadsWithoutDependencies) {
  fs::remove(ProjectFile("Hall", kPlatform));
  EXPECT_TRUE(AssetBundleManager::GetAssetBundleDependences("Hall", "hall_lua").empty());
  ASSERT_NE(AssetBundleManager::LoadAssetBundle("Hall", "hall_lua"), nullptr);
  EXPECT_EQ(Registered("Hall"), std::vector<std::string>{"hall_lua"});
  EXPECT_EQ(AssetBundleManager::dependenceBundle, nullptr);
  // Only the presence of the warning is checked, not how often it appears, because both calls
  // above need the manifest.
  bool warned = false;
  for (const auto& message : logged) {
    warned = warned || (message.type == tilehaven::LogType::Warning && message.condition.find("no bundle manifest") != std::string::npos);
  }
  EXPECT_TRUE(warned);
}

TEST_F(BundleLoadingTest, LoadAllOpensEveryBundleButTheManifestBundle) {
  auto request = AssetBundleManager::LoadAllAssetBundles("Hall");
  EXPECT_EQ(AssetBundleManager::LoadAllAssetBundles("Hall"), request);
  ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 50));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_common", "hall_lua", "hall_ui"}));
  EXPECT_NE(AssetBundleManager::LoadAllAssetBundles("Hall"), request) << "a new request once the first completed";

  // Loading everything relies on the project's description file. Without it the request fails with
  // that path in its error, although the bundles themselves are still there.
  fs::remove(ProjectFile("Room", "project_build_info.json"));
  auto missing = AssetBundleManager::LoadAllAssetBundles("Room");
  ASSERT_TRUE(engine->RunUntil([&] { return missing->isDone(); }, 5));
  EXPECT_EQ(missing->error(), "LoadAllAssetBundles 失败!" + ProjectFile("Room", "project_build_info.json").string() + "文件不存在");
}

TEST_F(BundleLoadingTest, UnloadingOneBundleOrAllOfAProject) {
  auto lua = AssetBundleManager::LoadAssetBundle("Hall", "hall_lua");
  // The ui bundle is registered without being asked for, because loading lua opened it as a
  // dependency.
  auto ui = AssetBundleManager::AssetBundles().at("Hall").at("hall_ui");
  auto script = lua->LoadAsset("Main");
  auto panel = ui->LoadAsset("LobbyPanel");

  // An id in other case and an unknown project are both ignored without effect, so a misspelt id
  // leaves the bundle open.
  AssetBundleManager::UnLoadAssetBundle("Hall", "HALL_LUA");  // ids are taken exactly
  AssetBundleManager::UnLoadAssetBundle("Nowhere", "hall_lua");
  EXPECT_TRUE(lua->isLoaded());
  AssetBundleManager::UnLoadAssetBundle("Hall", "hall_lua");
  EXPECT_FALSE(lua->isLoaded());
  EXPECT_FALSE(script->valid());
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_common", "hall_ui"})) << "dependencies stay open";

  AssetBundleManager::UnLoadAllAssetBundles("Hall", false);
  EXPECT_FALSE(ui->isLoaded());
  EXPECT_TRUE(panel->valid());
  // The project's entry stays in the registry with no bundles in it, so finding the project there
  // does not mean that anything is open.
  EXPECT_TRUE(AssetBundleManager::AssetBundles().contains("Hall"));
  EXPECT_TRUE(Registered("Hall").empty());
  EXPECT_TRUE(AssetBundleManager::DependenceBundle()->isLoaded()) << "the manifest bundle stays open";
  EXPECT_EQ(OpenBundleFiles(), std::vector<std::string>{kPlatform});
}

TEST_F(BundleLoadingTest, ASecondOpeningOfAnOpenFileKeepsTheRegisteredBundle) {
  // A synchronous load while the request for the same bundle is still opening it.
  auto request = AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_common");
  // The synchronous load overtakes the pending request. The request must then finish with the
  // bundle already registered instead of failing or opening the file a second time.
  std::shared_ptr<AssetBundle> common = AssetBundleManager::LoadAssetBundle("Hall", "hall_common");
  ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 5));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->assetBundle(), common);
  EXPECT_EQ(OpenBundleFiles(), (std::vector<std::string>{kPlatform, "hall_common.ab"}));

  // The file was replaced by a new build and opened anew meanwhile: the registered one stays.
  fs::path file = ProjectFile("Hall", "hall_common.ab");
  // Copying and then renaming puts a different file at the same path without touching the one that
  // is open. The platform therefore opens it as a new bundle instead of returning the existing
  // one.
  fs::copy_file(file, folder_ / "copy.ab");
  fs::rename(folder_ / "copy.ab", file);
  std::shared_ptr<AssetBundle> fresh = AssetBundleManager::LoadAssetBundle(file.string());
  ASSERT_NE(fresh, common);
  // The bundle registered first wins and is returned. Callers must go on with the returned bundle,
  // since the one they passed in may have been closed.
  EXPECT_EQ(AssetBundleManager::RegisterAssetBundle("Hall", "hall_common", fresh), common);
  EXPECT_FALSE(fresh->isLoaded()) << "the newcomer is closed, not left open and unlisted";
}

TEST_F(BundleLoadingTest, ADependencyNameThatIsNoSafeFileNameIsRefused) {
  // A manifest naming "..." : its id, without the last extension, would be "..".
  tilehaven::BundleManifest manifest;
  // The bad name stands between two good ones, so the test shows that only that entry is dropped
  // and the dependencies after it are still kept.
  manifest.SetDependencies("hall_ui.ab", {"hall_common.ab", "...", "hall_audio.ab"});
  tilehaven::BundleWriter writer(kPlatform);
  writer.AddManifest(manifest);
  writer.Write(ProjectFile("Hall", kPlatform));

  EXPECT_EQ(AssetBundleManager::GetAssetBundleDependences("Hall", "hall_ui"), (std::vector<std::string>{"hall_common", "hall_audio"}));
  std::string refusal =
      "refusing the dependency \"...\" of hall_ui in the bundle manifest of Hall: its bundle id \"..\" is not one safe file name";
  EXPECT_EQ(Errors(), std::vector<std::string>{refusal});

  ASSERT_NE(AssetBundleManager::LoadAssetBundle("Hall", "hall_ui"), nullptr);
  EXPECT_EQ(Registered("Hall"), (std::vector<std::string>{"hall_audio", "hall_common", "hall_ui"}));
  // Without this the request would find ui open and complete at once with no error, never reaching
  // the refused dependency.
  AssetBundleManager::UnLoadAllAssetBundles("Hall");
  auto request = AssetBundleManager::LoadAssetBundleAsync("Hall", "hall_ui");
  // The refusal is known before any file is opened, so the request is already complete on return.
  // The synchronous load above skips the name and carries on, while the request fails.
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), refusal);

  // Names given by callers are held to the same rule.
  EXPECT_EQ(AssetBundleManager::LoadAssetBundle("Hall", ".."), nullptr);
  // The project name is checked too, and the error can be read without running a frame.
  auto climbing = AssetBundleManager::LoadAssetBundleAsync("../Hall", "hall_ui");
  EXPECT_EQ(climbing->error(), "refusing the project name \"../Hall\": it is not one safe file name");
}

}  // namespace
}  // namespace OrvoABManager
