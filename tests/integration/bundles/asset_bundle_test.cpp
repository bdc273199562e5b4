// The bundle facility on packed bundles: opening once, typed loads, sub-assets, pending loads,
// unloading, and scenes offered to the scene manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "bundle_projects.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/bundle/media_assets.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"

namespace tilehaven::test {
namespace {

namespace fs = std::filesystem;

class AssetBundleTest : public BundleProjectTest {
 protected:
  // Opens one of the Hall project's bundles, so "ui" means hall_ui.ab. Calling it again while the
  // bundle is loaded gives the same object. A failure is recorded without stopping the test and
  // returns null, which the callers do not check for.
  std::shared_ptr<AssetBundle> OpenHall(const std::string& bundle) {
    auto opened = AssetBundle::Open(ProjectFile("Hall", "hall_" + bundle + ".ab"));
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? opened.value() : nullptr;
  }
};

TEST_F(AssetBundleTest, AFileIsOpenedOnceWhateverThePathSaysUntilItIsUnloaded) {
  fs::path file = ProjectFile("Hall", "hall_ui.ab");
  auto first = OpenHall("ui");
  // Leaves the platform folder and enters it again, so the text of the path differs while the file
  // stays the same. The symbolic link below does the same through another file name.
  fs::path roundabout = file.parent_path() / ".." / kPlatform / "." / file.filename();
  fs::create_symlink(file, folder_ / "link.ab");
  EXPECT_EQ(AssetBundle::Open(roundabout).value(), first);
  EXPECT_EQ(AssetBundle::LoadFromFile(folder_ / "link.ab"), first);
  EXPECT_EQ(AssetBundle::LoadFromFileAsync(file)->assetBundle(), first);
  // One entry after four ways of opening shows that the later calls found the loaded bundle and
  // did not add their own.
  EXPECT_EQ(OpenBundleFiles(), std::vector<std::string>{"hall_ui.ab"});
  EXPECT_EQ(first->name(), "hall_ui.ab");

  first->Unload(false);
  EXPECT_FALSE(first->isLoaded());
  EXPECT_TRUE(OpenBundleFiles().empty());
  auto second = OpenHall("ui");
  // `first` still holds the unloaded bundle, so its address cannot have been reused and the
  // comparison really tells two objects apart.
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->isLoaded());
}

TEST_F(AssetBundleTest, OpeningFailuresNameTheFileAndAreLogged) {
  files::WriteText(folder_ / "plain.ab", "not a zip archive");
  // The two paths cover different causes: one file does not exist, the other exists but is not an
  // archive.
  for (const fs::path& path : {folder_ / "missing.ab", folder_ / "plain.ab"}) {
    SCOPED_TRACE(path.string());
    logged.clear();
    auto opened = AssetBundle::Open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find(path.string()), std::string::npos) << opened.error();
    EXPECT_TRUE(logged.empty());  // Open reports, it does not log

    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    auto pending = AssetBundle::LoadFromFileAsync(path);
    // Asking for the bundle finishes the pending operation without a frame, so its error can be
    // read right after.
    EXPECT_EQ(pending->assetBundle(), nullptr);
    EXPECT_EQ(pending->error(), opened.error());
    // The same text appears twice, once from LoadFromFile and once from the asynchronous form.
    // Open returned it without logging.
    EXPECT_EQ(Errors(), (std::vector<std::string>{opened.error(), opened.error()}));
  }
  EXPECT_TRUE(OpenBundleFiles().empty());
}

// AssetType::Any has two meanings here: in `type` it means that no kind is asked for, in
// `expected` that the load must give null.
struct TypedLoad {
  const char* bundle;
  const char* name;
  AssetType type;
  AssetType expected;  // Any: none expected
};

TEST_F(AssetBundleTest, LoadsOneAssetByNameAndType) {
  const TypedLoad cases[] = {
      {"lua", "Main", AssetType::Any, AssetType::TextAsset},
      {"lua", "Main", AssetType::TextAsset, AssetType::TextAsset},
      {"lua", "Main", AssetType::Texture, AssetType::Any},
      {"lua", "main", AssetType::Any, AssetType::Any},  // names compare exactly
      {"ui", "LobbyPanel", AssetType::ObjectTemplate, AssetType::ObjectTemplate},
      {"ui", "Hall", AssetType::Any, AssetType::SceneAsset},
      {"audio", "click", AssetType::AudioClip, AssetType::AudioClip},
      // One name, two stored kinds: the first in index order, unless the type picks.
      {"common", "background", AssetType::Any, AssetType::TextAsset},
      {"common", "background", AssetType::Texture, AssetType::Texture},
      {"common", "background", AssetType::Sprite, AssetType::Sprite},
      {"common", "nothing", AssetType::Any, AssetType::Any},
  };
  for (const TypedLoad& load : cases) {
    SCOPED_TRACE(std::string(load.bundle) + "/" + load.name + " as " + std::string(AssetTypeName(load.type)));
    auto bundle = OpenHall(load.bundle);
    std::shared_ptr<Asset> asset = bundle->LoadAsset(load.name, load.type);
    if (load.expected == AssetType::Any) {
      EXPECT_EQ(asset, nullptr);
      continue;
    }
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->type(), load.expected);
    EXPECT_EQ(asset->name(), load.name);
    // The tests compare assets by pointer in many places, and those comparisons depend on this
    // identity.
    EXPECT_EQ(bundle->LoadAsset(load.name, load.type), asset) << "a second load returns the same object";
  }
  // A name or type that is not found gives null without logging an error. Errors are left to loads
  // from an unloaded bundle, as a later test shows.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AssetBundleTest, TypedFormsAreTheRunTimeLoadsWithTheClassType) {
  auto common = OpenHall("common");
  EXPECT_EQ(common->LoadAsset<Sprite>("background"), common->LoadAsset("background", AssetType::Sprite));
  EXPECT_EQ(common->LoadAsset<Texture>("background"), common->LoadAsset("background", AssetType::Texture));
  // The base class Asset stands for no particular type, so this form gives the first asset of that
  // name, like the call without a type.
  EXPECT_EQ(common->LoadAsset<Asset>("background"), common->LoadAsset("background"));
  EXPECT_EQ(common->LoadAsset<AudioClip>("background"), nullptr);

  auto all = common->LoadAllAssets(AssetType::TextAsset);
  auto typed = common->LoadAllAssets<TextAsset>();
  // Both calls return optional lists, so they must hold a value before they are read through the
  // arrow below.
  ASSERT_TRUE(all && typed);
  ASSERT_EQ(typed->size(), all->size());
  for (std::size_t i = 0; i < all->size(); ++i) EXPECT_EQ(typed->at(i), all->at(i));
}

TEST_F(AssetBundleTest, ContentAndMetadataOfEachKind) {
  auto lua = OpenHall("lua");
  EXPECT_EQ(lua->LoadAsset<TextAsset>("Main")->text(), "function Main()\n  print(\"hall\")\nend\n");

  auto common = OpenHall("common");
  auto texture = common->LoadAsset<Texture>("background");
  EXPECT_EQ(texture->format(), "png");
  // Compared with the source file of the fixture, so packing has to store the picture byte for
  // byte.
  EXPECT_EQ(texture->bytes(), files::ReadText(FixturesDir() / "bundles" / "hall" / "common" / "background.png"));
  EXPECT_EQ(std::pair(texture->width(), texture->height()), std::pair(3, 2));
  auto sprite = common->LoadAsset<Sprite>("background");
  // Sprite and texture come from the same picture: the sprite refers to the very texture object
  // that the load above returned, and its rectangle covers the full 3 by 2 pixels.
  EXPECT_EQ(sprite->texture(), texture);
  EXPECT_EQ(sprite->rect(), (SpriteRect{0, 0, 3, 2}));

  auto clip = OpenHall("audio")->LoadAsset<AudioClip>("click");
  EXPECT_EQ(clip->format(), "wav");
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 8000);
  EXPECT_EQ(clip->samples(), 400);
  // 400 samples at 8000 per second last 400 / 8000 = 0.05 seconds.
  EXPECT_FLOAT_EQ(clip->length(), 0.05f);

  // The manifest is in a bundle file named after the platform, without the .ab ending of the
  // others.
  auto manifestBundle = AssetBundle::Open(ProjectFile("Hall", kPlatform)).value();
  auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->GetAllDependencies("hall_lua.ab"), (std::vector<std::string>{"hall_ui.ab", "hall_common.ab", "hall_audio.ab"}));
}

TEST_F(AssetBundleTest, SubAssetsAndAllAssetsFilteredByType) {
  auto common = OpenHall("common");
  // Turns a list into "Type:name" strings, so order and kind are checked together. It reads the
  // optional without testing it, so it must be given the result of a loaded bundle; an unloaded
  // one gives no list.
  auto names = [](const std::optional<AssetList>& list) {
    std::vector<std::string> result;
    for (const auto& asset : *list) result.push_back(std::string(AssetTypeName(asset->type())) + ":" + asset->name());
    return result;
  };
  EXPECT_EQ(names(common->LoadAssetWithSubAssets("background")),
            (std::vector<std::string>{"TextAsset:background", "Texture:background", "Sprite:background"}));
  EXPECT_EQ(names(common->LoadAssetWithSubAssets("background", AssetType::Sprite)), std::vector<std::string>{"Sprite:background"});
  // Finding nothing gives an empty list, which differs from the missing list returned by an
  // unloaded bundle.
  EXPECT_EQ(names(common->LoadAssetWithSubAssets("background", AssetType::AudioClip)), std::vector<std::string>{});
  EXPECT_EQ(names(common->LoadAssetWithSubAssets("nothing")), std::vector<std::string>{});

  auto ui = OpenHall("ui");
  EXPECT_EQ(names(ui->LoadAllAssets()), (std::vector<std::string>{"SceneAsset:Hall", "ObjectTemplate:LobbyPanel"}));
  EXPECT_EQ(names(ui->LoadAllAssets(AssetType::ObjectTemplate)), std::vector<std::string>{"ObjectTemplate:LobbyPanel"});
  EXPECT_EQ(ui->GetAllSceneNames(), std::vector<std::string>{"Hall"});
  EXPECT_EQ(OpenHall("lua")->GetAllAssetNames(), (std::vector<std::string>{"Lobby", "Main"}));
}

TEST_F(AssetBundleTest, PendingOperationsFinishInTheNextFrameOrWhenTheirResultIsTaken) {
  auto opening = AssetBundle::LoadFromFileAsync(ProjectFile("Hall", "hall_lua.ab"));
  // The bundle is already among the loaded ones although its operation still counts as waiting. It
  // is taken from there because opening->assetBundle() would finish the operation and spoil the
  // checks below. front() is the right one only while no other bundle is open.
  auto lua = AssetBundle::GetAllLoadedAssetBundles().front();
  auto single = lua->LoadAssetAsync("Main", AssetType::TextAsset);
  auto missing = lua->LoadAssetAsync<Texture>("Main");
  auto list = lua->LoadAllAssetsAsync<TextAsset>();
  // The pointers have different types, so the list names their common base class to let one loop
  // check the opening and the loads alike.
  for (const PendingBundleOperation* operation :
       std::initializer_list<const PendingBundleOperation*>{opening.get(), single.get(), missing.get(), list.get()}) {
    EXPECT_TRUE(operation->keepWaiting());
    EXPECT_EQ(operation->progress(), 0.0f);
  }
  // Started after the loop because reading its result ends the wait at once, before the frame
  // below.
  auto taken = lua->LoadAssetWithSubAssetsAsync("Lobby");
  ASSERT_TRUE(taken->allAssets().has_value());  // asking finishes it on the spot
  EXPECT_TRUE(taken->isDone());

  Frames(1);
  // isDone() is checked before the result is taken. In the other order the request itself would
  // finish the operation and hide a frame that did not.
  EXPECT_TRUE(opening->isDone());
  EXPECT_EQ(opening->assetBundle(), lua);
  EXPECT_TRUE(single->isDone());
  EXPECT_EQ(single->asset(), lua->LoadAsset("Main"));
  EXPECT_EQ(single->assetAs<TextAsset>()->text().substr(0, 8), "function");
  EXPECT_EQ(missing->asset(), nullptr);
  // The operation ran on a loaded bundle but found no texture of that name, so it ends with an
  // empty list rather than none.
  EXPECT_EQ(missing->allAssets(), AssetList{});
  EXPECT_EQ(list->allAssets()->size(), 2u);
  EXPECT_EQ(list->progress(), 1.0f);
}

TEST_F(AssetBundleTest, UnloadingWithLoadedObjectsInvalidatesThemAndAloneKeepsThem) {
  auto lua = OpenHall("lua");
  auto ui = OpenHall("ui");
  auto script = lua->LoadAsset<TextAsset>("Main");
  auto panel = ui->LoadAsset<ObjectTemplate>("LobbyPanel");

  // Unloading with true also ends the assets already loaded: the test still holds the pointer, but
  // reading its text throws. With false, as for the ui bundle below, a loaded template can still
  // be instantiated.
  lua->Unload(true);
  EXPECT_FALSE(script->valid());
  EXPECT_THROW(script->text(), std::logic_error);
  ui->Unload(false);
  EXPECT_TRUE(panel->valid());
  ASSERT_NE(panel->Instantiate(), nullptr);
  EXPECT_NE(engine->FindObject("LobbyPanel"), nullptr);

  // Loads from an unloaded bundle give none and say why.
  EXPECT_EQ(lua->LoadAsset("Main"), nullptr);
  // No list at all, unlike the empty list that a loaded bundle gives when nothing matches.
  EXPECT_EQ(lua->LoadAllAssets(), std::nullopt);
  EXPECT_EQ(lua->LoadAssetAsync("Main")->allAssets(), std::nullopt);
  // One error for each of the three loads above, the asynchronous one included. The count is
  // asserted first because the next line reads the first entry.
  ASSERT_EQ(Errors().size(), 3u);
  EXPECT_NE(Errors()[0].find("it was unloaded"), std::string::npos) << Errors()[0];

  auto again = OpenHall("lua");
  auto reloaded = again->LoadAsset<TextAsset>("Main");
  // Opening the file again makes new assets and does not revive the old ones, so `script` stays
  // invalid for whoever still holds it.
  EXPECT_NE(reloaded, script);
  EXPECT_TRUE(reloaded->valid());
  AssetBundle::UnloadAllAssetBundles(true);
  EXPECT_FALSE(reloaded->valid());
  EXPECT_TRUE(OpenBundleFiles().empty());
}

TEST_F(AssetBundleTest, ScenesOfOpenBundlesLoadByName) {
  SceneManager& scenes = engine->scenes();
  // Checked before the bundle is opened, so that the change to true can only come from opening it.
  EXPECT_FALSE(scenes.CanLoad("Hall"));
  auto ui = OpenHall("ui");
  EXPECT_TRUE(scenes.CanLoad("Hall"));

  Scene hall = scenes.LoadScene("Hall");
  EXPECT_EQ(scenes.activeScene(), hall);
  SceneObject* canvas = engine->FindObject("HallCanvas");
  ASSERT_NE(canvas, nullptr);
  // Objects of the scene carry its handle, which ties the canvas to this load and not merely to an
  // object of the same name.
  EXPECT_EQ(canvas->sceneHandle(), hall.handle);
  EXPECT_EQ(canvas->layer(), 5);
  EXPECT_NE(canvas->transform().Find("Root"), nullptr);
  EXPECT_NE(engine->FindObject("HallCamera"), nullptr);

  // Loads the scene a second time beside the first one, and one frame must be enough to complete
  // it.
  auto pending = scenes.LoadSceneAsync("Hall", LoadSceneMode::Additive);
  Frames(1);
  EXPECT_TRUE(pending->isDone);
  EXPECT_TRUE(pending->error.empty()) << pending->error;

  ui->Unload(false);
  // Unloading withdraws the offer to load the scene by name, while objects already placed from it
  // stay.
  EXPECT_FALSE(scenes.CanLoad("Hall"));
  EXPECT_NE(engine->FindObject("HallCanvas"), nullptr) << "loaded scenes outlive their bundle";
}

}  // namespace
}  // namespace tilehaven::test
