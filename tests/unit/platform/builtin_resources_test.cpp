// Built-in resources by path: kinds by extension, the default root, unsafe paths, broken files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bundle/media_assets.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/file_system.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// Loads resources by extensionless path from a root directory and checks the object returned
// together with what was logged. SetUp points the root at the test fixtures, and Errors picks the
// error messages out of the log. A missing resource gives null silently, while a refused path or
// broken file gives null with one error. A template can also load well and fail only when
// instantiated. The last test drops the fixture root and derives the default one from the
// application directories.
class BuiltInResourcesTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    BuiltInResources::SetRoot(test::FixturesDir() / "bundles" / "resources");
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& message : logged) {
      if (message.type == LogType::Error) errors.push_back(message.condition);
    }
    return errors;
  }
};

TEST_F(BuiltInResourcesTest, LoadsByPathWithoutExtension) {
  auto panel = Resources::Load<ObjectTemplate>("StartUp/StartUpPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name(), "StartUpPanel");
  // Compares pointers, so a second load must return the cached object even when no type is asked
  // for.
  EXPECT_EQ(Resources::Load("StartUp/StartUpPanel"), panel) << "read once, then the same object";
  EXPECT_TRUE(panel->valid());

  SceneObject& canvas = SceneObject::Create("StartCanvas");
  SceneObject* copy = panel->Instantiate(&canvas.transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &canvas.transform());
  // The path is looked up from the canvas, which shows that the copy kept its name and its child.
  EXPECT_NE(canvas.transform().Find("StartUpPanel/Progress"), nullptr);

  EXPECT_EQ(Resources::Load<TextAsset>("StartUp/Tips")->text(), "tips\n");
  auto logo = Resources::Load<Sprite>("StartUp/Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->texture()->width(), 4);
  // One image file serves both kinds: a sprite by default and a texture on request, sharing the
  // same texture object.
  EXPECT_EQ(Resources::Load("StartUp/Logo", AssetType::Texture), logo->texture());
}

TEST_F(BuiltInResourcesTest, MissingResourcesGiveNoneQuietly) {
  EXPECT_EQ(Resources::Load("StartUp/UserAgreementPanel"), nullptr);
  EXPECT_EQ(Resources::Load("Nowhere/StartUpPanel"), nullptr);
  EXPECT_EQ(Resources::Load<AudioClip>("StartUp/Tips"), nullptr);    // there, but not of that type
  EXPECT_EQ(Resources::Load("StartUp/StartUpPanel.json"), nullptr);  // paths carry no extension
  // Checks the whole log, so a warning would fail this as well as an error.
  EXPECT_TRUE(logged.empty());
}

TEST_F(BuiltInResourcesTest, UnsafePathsAndBrokenFilesAreRefusedWithAnError) {
  // A step to the parent, an absolute path, an empty segment and an empty path.
  for (const char* path : {"../resources/StartUp/Tips", "/etc/passwd", "StartUp//Tips", ""}) {
    SCOPED_TRACE(path);
    // Cleared on each pass, so the count below belongs to this path alone.
    logged.clear();
    EXPECT_EQ(Resources::Load(path), nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(std::string("\"") + path + "\""), std::string::npos) << Errors()[0];
  }
  logged.clear();
  EXPECT_EQ(Resources::Load("StartUp/Broken"), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  // The error names the file with its extension, although the request had none.
  EXPECT_NE(Errors()[0].find("Broken.json"), std::string::npos) << Errors()[0];
}

TEST_F(BuiltInResourcesTest, ATemplateThatCannotBeBuiltLoadsButInstantiatesNothing) {
  auto unknown = Resources::Load<ObjectTemplate>("StartUp/Unknown");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Instantiate(), nullptr);
  // A failed instantiation must leave no half-built objects in the scene.
  EXPECT_TRUE(engine->objects().empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("NoSuchComponent"), std::string::npos) << Errors()[0];
}

TEST_F(BuiltInResourcesTest, TheDefaultRootIsBesideTheBuiltInDataDirectory) {
  test::TemporaryFolder app;
  // The trailing slash matters: std::filesystem gives "builtin" as the parent of "builtin/", so
  // simply taking the parent would put the root inside the built-in directory.
  for (const fs::path& builtIn : {app / "builtin", app / "builtin/"}) {
    // Drops the root set by SetUp, so that Root falls back to the default for the directories
    // given next.
    BuiltInResources::Reset();
    AppPaths::Set({app / "data", builtIn, app / "cache"});
    EXPECT_EQ(BuiltInResources::Root(), app / "resources") << builtIn;
  }
  fs::create_directories(app / "resources" / "StartUp");
  files::WriteText(app / "resources" / "StartUp" / "Note.txt", "beside builtin");
  // Loads through the default root left by the last pass of the loop, not just comparing its path.
  EXPECT_EQ(Resources::Load<TextAsset>("StartUp/Note")->text(), "beside builtin");
}

}  // namespace
}  // namespace tilehaven
