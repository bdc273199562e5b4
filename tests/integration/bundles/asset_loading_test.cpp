// AssetBundleManager's asset and scene loading on packed projects: the synchronous forms, the
// requests and their error texts, the shared bundle request, validity after unloading.
#include <gtest/gtest.h>

#include "bundle_projects.h"
#include "platform/bundle/media_assets.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/LoadAssetBundleRequest.h"
#include "resources/requests/LoadAssetRequest.h"
#include "resources/requests/LoadAssetsRequest.h"

namespace OrvoABManager {
namespace {

using tilehaven::AssetType;
using tilehaven::ObjectTemplate;
using tilehaven::SceneAsset;
using tilehaven::TextAsset;

// Each test starts from its own fresh copy of the packed projects Hall and Room. Finish drives a
// request to its end, and Names turns a result list into strings that one comparison can check.
class AssetLoadingTest : public tilehaven::test::BundleProjectTest {
 protected:
  // The ASSERT leaves only this helper, not the calling test, so after a request that never
  // completes the test still goes on to its next checks.
  template <class Request>
  void Finish(const std::shared_ptr<Request>& request) {
    ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 20));
  }
  // Kind and name are joined, as in "TextAsset:Main", so one vector comparison checks kinds, names
  // and order together. The list must hold a value, because it is dereferenced without a check;
  // pass only results of loads that are expected to open their bundle.
  static std::vector<std::string> Names(const std::optional<tilehaven::AssetList>& list) {
    std::vector<std::string> names;
    for (const auto& asset : *list) names.push_back(std::string(tilehaven::AssetTypeName(asset->type())) + ":" + asset->name());
    return names;
  }
};

TEST_F(AssetLoadingTest, SynchronousLoadsOpenTheBundleWithItsDependencies) {
  // The short bundle name is joined to the project name and lower-cased to reach the bundle:
  // "Hall" and "lua" lead to the id hall_lua and the file hall_lua.ab.
  auto script = AssetBundleManager::LoadAsset("Hall", "lua", "Main", AssetType::TextAsset);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(OpenBundleFiles().size(), 5u) << "the manifest bundle, lua and its three dependencies";
  // A bundle name in other case reaches the same bundle, and loading an asset a second time gives
  // the same object rather than a new one.
  EXPECT_EQ(AssetBundleManager::LoadAsset<TextAsset>("Hall", "Lua", "Main"), script);
  // A name that exists under another kind, a name that is absent and a bundle without a file all
  // come back as the same null, so a caller of the synchronous form cannot tell them apart.
  EXPECT_EQ(AssetBundleManager::LoadAsset("Hall", "lua", "Main", AssetType::Texture), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadAsset("Hall", "lua", "Missing", AssetType::Any), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadAsset("Hall", "nothing", "Main", AssetType::Any), nullptr);

  // One name can stand for several assets: background is a text, a texture and a sprite.
  // AssetType::Any returns all three, while the typed form below keeps only the sprite, which
  // still reaches its texture.
  EXPECT_EQ(Names(AssetBundleManager::LoadAssetWithSubAssets("Hall", "common", "background", AssetType::Any)),
            (std::vector<std::string>{"TextAsset:background", "Texture:background", "Sprite:background"}));
  auto sprites = AssetBundleManager::LoadAssetWithSubAssets<tilehaven::Sprite>("Hall", "common", "background");
  ASSERT_TRUE(sprites.has_value());
  ASSERT_EQ(sprites->size(), 1u);
  EXPECT_EQ(sprites->front()->texture()->width(), 3);

  EXPECT_EQ(Names(AssetBundleManager::LoadAllAssets("Hall", "lua")), (std::vector<std::string>{"TextAsset:Lobby", "TextAsset:Main"}));
  EXPECT_EQ(Names(AssetBundleManager::LoadAllAssets("Hall", "ui", AssetType::SceneAsset)), std::vector<std::string>{"SceneAsset:Hall"});
  auto templates = AssetBundleManager::LoadAllAssets<ObjectTemplate>("Hall", "ui");
  ASSERT_TRUE(templates.has_value());
  ASSERT_EQ(templates->size(), 1u);
  EXPECT_EQ(templates->front()->name(), "LobbyPanel");
  // A bundle that cannot be opened gives no list at all. That differs from an open bundle with no
  // asset of the wanted kind, for which the request form further down gives an empty list.
  EXPECT_EQ(AssetBundleManager::LoadAllAssets("Hall", "nothing"), std::nullopt);
}

TEST_F(AssetLoadingTest, EmptyNamesGiveNoneWithoutOpeningAnything) {
  EXPECT_EQ(AssetBundleManager::LoadAsset("Hall", "lua", "", AssetType::Any), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadAsset("", "lua", "Main", AssetType::Any), nullptr);
  EXPECT_EQ(AssetBundleManager::LoadAssetWithSubAssets("Hall", "", "Main", AssetType::Any), std::nullopt);
  EXPECT_EQ(AssetBundleManager::LoadAllAssets("", "lua"), std::nullopt);
  // With an empty scene name the asynchronous form returns null instead of an operation, so
  // callers must check the result before reading isDone. The synchronous LoadScene below returns
  // quietly when the bundle name is empty.
  EXPECT_EQ(AssetBundleManager::LoadSceneAsync("Hall", "ui", "", tilehaven::LoadSceneMode::Single), nullptr);
  AssetBundleManager::LoadScene("Hall", "", "Hall");
  // Both views are needed: the manifest bundle is never listed in AssetBundles(), so only the
  // platform's list of open files would show that it had been opened.
  EXPECT_TRUE(OpenBundleFiles().empty());
  EXPECT_TRUE(AssetBundleManager::AssetBundles().empty());
}

TEST_F(AssetLoadingTest, RequestErrorTexts) {
  // The file name in the error is lower-cased and carries Hall's suffix, while the label before it
  // keeps the caller's spelling, Hall/Hall_nothing.
  std::string nothing = ProjectFile("Hall", "hall_nothing.ab").string();
  // Each row holds a function, so its request starts only when the loop reaches it, under that
  // row's trace. The last row asks for Hall as an ObjectTemplate; ui has that name only as a
  // SceneAsset, so a wrong kind reads like a missing asset.
  struct Case {
    const char* what;
    std::function<std::shared_ptr<AsyncOperationBase>()> start;
    std::string error;
  } cases[] = {
      {"asset, empty project", [] { return AssetBundleManager::LoadAssetAsync("", "ui", "LobbyPanel", AssetType::Any); },
       "项目名 bundle名 或 资源名为空! projectName: bundleName:ui assetName:LobbyPanel "},
      {"sub-assets, empty asset", [] { return AssetBundleManager::LoadAssetWithSubAssetsAsync("Hall", "ui", "", AssetType::Any); },
       "项目名 bundle名 或 资源名为空! projectName:Hall bundleName:ui assetName: "},
      {"all, empty bundle", [] { return AssetBundleManager::LoadAllAssetsAsync("Hall", ""); },
       "项目名 bundle名 或 资源名为空! projectName:Hall bundleName: "},
      {"all of a type, empty bundle", [] { return AssetBundleManager::LoadAllAssetsAsync<TextAsset>("Hall", ""); },
       "项目名 bundle名 或 资源名为空! projectName:Hall bundleName: "},
      {"asset, no bundle file", [] { return AssetBundleManager::LoadAssetAsync("Hall", "nothing", "Main", AssetType::Any); },
       "加载AssetBundle:Hall/Hall_nothing出错:AssetBundle:" + nothing + "加载失败!"},
      {"all, no bundle file", [] { return AssetBundleManager::LoadAllAssetsAsync("Hall", "nothing"); },
       "加载AssetBundle:Hall/Hall_nothing 失败:AssetBundle:" + nothing + "加载失败!"},
      {"asset not in the bundle", [] { return AssetBundleManager::LoadAssetAsync<ObjectTemplate>("Hall", "ui", "Hall"); },
       "资源Hall/Hall_ui/Hall加载失败!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<AsyncOperationBase> request = c.start();
    Finish(request);
    EXPECT_EQ(request->error(), c.error);
    // A failed request also ends at full progress, so progress alone does not show success;
    // error() has to be read.
    EXPECT_EQ(request->progress(), 1.0f);
  }
}

TEST_F(AssetLoadingTest, AnEmptyNameFailsAtTheEndOfTheSameFrame) {
  std::shared_ptr<LoadAssetRequest> request;
  // The request is started from inside a frame, and the guard keeps the hook from starting another
  // on later calls. A single frame must then be enough to complete it.
  engine->AddPresentationHook([&] {
    if (!request) request = AssetBundleManager::LoadAssetAsync("Hall", "ui", "", AssetType::Any);
  });
  Frames(1);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->asset(), nullptr);
}

TEST_F(AssetLoadingTest, RequestsLoadOverFramesAndTypedFormsAgree) {
  // All five requests are started before any frame runs, so they wait side by side on the same
  // bundles and must not disturb each other.
  auto panel = AssetBundleManager::LoadAssetAsync<ObjectTemplate>("Hall", "ui", "LobbyPanel");
  auto scenes = AssetBundleManager::LoadAllAssetsAsync("Hall", "ui", AssetType::SceneAsset);
  auto none = AssetBundleManager::LoadAllAssetsAsync<tilehaven::AudioClip>("Hall", "ui");
  auto everything = AssetBundleManager::LoadAllAssetsAsync("Hall", "ui");
  auto background = AssetBundleManager::LoadAssetWithSubAssetsAsync("Hall", "common", "background", AssetType::Texture);
  EXPECT_FALSE(panel->isDone());
  for (const auto& request : std::vector<std::shared_ptr<AsyncOperationBase>>{panel, scenes, none, everything, background}) {
    Finish(request);
    EXPECT_EQ(request->error(), "");
  }
  // The request hands out the very object that the synchronous form returns, so mixing the two
  // forms does not duplicate assets.
  EXPECT_EQ(panel->asset(), AssetBundleManager::LoadAsset("Hall", "ui", "LobbyPanel", AssetType::ObjectTemplate));
  EXPECT_EQ(panel->assetAs<ObjectTemplate>()->document().Find("root")->Find("layer")->number(), 5);
  EXPECT_EQ(Names(scenes->assets()), std::vector<std::string>{"SceneAsset:Hall"});
  EXPECT_EQ(none->assets(), tilehaven::AssetList{}) << "a kind no asset has: an empty list, no error";
  EXPECT_EQ(Names(everything->assets()), (std::vector<std::string>{"SceneAsset:Hall", "ObjectTemplate:LobbyPanel"}));
  EXPECT_EQ(Names(background->assets()), std::vector<std::string>{"Texture:background"});
}

TEST_F(AssetLoadingTest, TwoAssetRequestsOfOneBundleShareItsBundleRequest) {
  auto main = AssetBundleManager::LoadAssetAsync("Hall", "lua", "Main", AssetType::TextAsset);
  // Only the bundle request enters the cache, not the asset request that started it. The key is
  // the method name, the project and the prefixed bundle name, here "Hall" followed by "Hall_lua",
  // with the case not folded.
  ASSERT_EQ(AssetBundleManager::async_cache.size(), 1u);
  auto shared = AssetBundleManager::async_cache.at("LoadAssetBundleAsync:HallHall_lua");
  auto lobby = AssetBundleManager::LoadAssetAsync("Hall", "lua", "Lobby", AssetType::TextAsset);
  EXPECT_NE(lobby, main) << "asset requests are new every time";
  ASSERT_EQ(AssetBundleManager::async_cache.size(), 1u);
  EXPECT_EQ(AssetBundleManager::async_cache.at("LoadAssetBundleAsync:HallHall_lua"), shared);

  Finish(main);
  Finish(lobby);
  EXPECT_EQ(main->error(), "");
  EXPECT_EQ(lobby->error(), "");
  EXPECT_EQ(lobby->assetAs<TextAsset>()->text(), "lobby = {}\n");
  EXPECT_EQ(std::dynamic_pointer_cast<LoadAssetBundleRequest>(shared)->assetBundle(),
            AssetBundleManager::AssetBundles().at("Hall").at("hall_lua"));
  // The key is released once the bundle request completes. The local shared pointer keeps the
  // request itself readable after that.
  EXPECT_TRUE(AssetBundleManager::async_cache.empty());
}

TEST_F(AssetLoadingTest, AssetsInvalidAfterUnLoadAssetBundleValidAfterUnloadingAllAlone) {
  auto script = AssetBundleManager::LoadAsset<TextAsset>("Hall", "lua", "Main");
  auto panel = AssetBundleManager::LoadAsset<ObjectTemplate>("Hall", "ui", "LobbyPanel");
  // This call takes the full id, not the short name "lua", and closes the bundle together with the
  // assets loaded from it.
  AssetBundleManager::UnLoadAssetBundle("Hall", "hall_lua");
  EXPECT_FALSE(script->valid());
  // Passing false closes the bundles but leaves their loaded assets alive, so the template can
  // still be instantiated with no bundle open.
  AssetBundleManager::UnLoadAllAssetBundles("Hall", false);
  EXPECT_TRUE(panel->valid());
  ASSERT_NE(panel->Instantiate(), nullptr);

  // Loading again reopens the bundles and gives new assets.
  auto reloaded = AssetBundleManager::LoadAsset<ObjectTemplate>("Hall", "ui", "LobbyPanel");
  EXPECT_NE(reloaded, panel);
  // Without the second argument the loaded assets go too, but only those of the current opening.
  // The first panel came from an opening that was closed earlier with its assets kept, so it stays
  // valid.
  AssetBundleManager::UnLoadAllAssetBundles("Hall");
  EXPECT_FALSE(reloaded->valid());
  EXPECT_TRUE(panel->valid());
}

TEST_F(AssetLoadingTest, ATemplateFromABundleIsInstantiatedUnderAParent) {
  auto panel = AssetBundleManager::LoadAsset<ObjectTemplate>("Hall", "ui", "LobbyPanel");
  ASSERT_NE(panel, nullptr);
  tilehaven::SceneObject& canvas = tilehaven::SceneObject::Create("StartCanvas");
  // The position in the template is taken as local to the parent, so the copy sits at 10, 20, 0
  // under the canvas.
  tilehaven::SceneObject* copy = panel->Instantiate(&canvas.transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &canvas.transform());
  EXPECT_EQ(copy->layer(), 5);
  EXPECT_EQ(copy->transform().localPosition, (tilehaven::Vector3{10, 20, 0}));
  ASSERT_NE(copy->transform().Find("Buttons/Quit"), nullptr);
  // Find also reaches inactive objects; Quit is found although it is not active.
  EXPECT_FALSE(copy->transform().Find("Buttons/Quit")->sceneObject().activeInHierarchy());
  // The path works because the copy keeps the template's plain name, LobbyPanel, with nothing
  // appended.
  tilehaven::Transform* start = canvas.transform().Find("LobbyPanel/Buttons/Start");
  ASSERT_NE(start, nullptr);
  auto* button = start->sceneObject().GetComponent<tilehaven::Button>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->targetGraphic.get(), start->sceneObject().GetComponent<tilehaven::Image>()) << "references resolve inside the copy";

  // The template stays usable after its bundle closed alone; each copy is a tree of its own.
  AssetBundleManager::UnLoadAllAssetBundles("Hall", false);
  tilehaven::SceneObject* second = panel->Instantiate(&canvas.transform());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, copy);
  EXPECT_EQ(canvas.transform().childCount(), 2);
}

TEST_F(AssetLoadingTest, ScenesLoadFromTheirBundleByName) {
  // The synchronous form needs no frame: the scene's objects can be found as soon as it returns.
  // The check on room_lua shows that the dependencies of the scene's bundle were opened as well.
  AssetBundleManager::LoadScene("Room", "scenes", "Room");
  EXPECT_TRUE(AssetBundleManager::IsLoadedAssetBundle("Room", "room_lua"));
  tilehaven::SceneObject* root = engine->FindObject("RoomRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->transform().localPosition, (tilehaven::Vector3{1, 2, 3}));
  EXPECT_EQ(engine->scenes().activeScene().name, "Room");

  // The scene is not in place on return; one frame completes the operation. Additive mode is what
  // keeps RoomRoot from the scene loaded before.
  auto pending = AssetBundleManager::LoadSceneAsync("Hall", "ui", "Hall", tilehaven::LoadSceneMode::Additive);
  ASSERT_NE(pending, nullptr);
  EXPECT_FALSE(pending->isDone);
  Frames(1);
  EXPECT_TRUE(pending->isDone);
  EXPECT_EQ(pending->error, "");
  EXPECT_NE(engine->FindObject("HallCanvas"), nullptr);
  EXPECT_NE(engine->FindObject("RoomRoot"), nullptr) << "added, not replaced";

  // An empty scene name still opens the bundle; the scene manager refuses the name.
  AssetBundleManager::UnLoadAllAssetBundles("Room");
  EXPECT_THROW(AssetBundleManager::LoadScene("Room", "scenes", ""), std::invalid_argument);
  EXPECT_TRUE(AssetBundleManager::IsLoadedAssetBundle("Room", "room_scenes"));
}

}  // namespace
}  // namespace OrvoABManager
