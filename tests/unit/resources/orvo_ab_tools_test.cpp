// OrvoABTools and DefaultServerFilePath: path forms, platform names, digests, the version file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "resource_paths_fixture.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"

namespace OrvoABManager {
namespace {

using tilehaven::Application;
using tilehaven::RuntimePlatform;

// Pins the exact text that OrvoABTools builds for resource paths, platform directories, server
// addresses and MD5 digests, and what the per-project version file holds. The base fixture points
// the data and built-in roots into a temporary folder before each test and resets them and the
// platform afterwards, so expectations are built from DataRoot() and BuiltInRoot(). Where
// StandaloneLinux64 is expected in a fixture test, no platform has been set yet and the default is
// in force. Write() puts files in place, making their parent folders first.
class OrvoABToolsTest : public test::ResourcePathsTest {
 protected:
  // The unnamed stream is closed at the end of its statement, so the bytes are on file before the
  // caller reads them. Binary mode keeps line breaks as given.
  void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(OrvoABToolsTest, PathFormsOnLinux) {
  const std::string data = DataRoot();
  const std::string builtIn = BuiltInRoot();
  EXPECT_EQ(OrvoABTools::DataPath("OrvoGameLuaFramework"), data + "/OrvoGameLuaFramework/StandaloneLinux64");
  // The form without a file name ends in a slash so that a name can be appended directly, as
  // checked below; DataPath() has no slash at its end.
  EXPECT_EQ(OrvoABTools::BuildInDataPath("OrvoGameLuaFramework"), builtIn + "/OrvoGameLuaFramework/StandaloneLinux64/");
  EXPECT_EQ(OrvoABTools::BuildInDataPath("OrvoGameLuaFramework", "project_build_info.json"),
            builtIn + "/OrvoGameLuaFramework/StandaloneLinux64/project_build_info.json");
  EXPECT_EQ(OrvoABTools::BuildInDataPath("OrvoGameLuaFramework") + OrvoABConst::project_build_info,
            OrvoABTools::BuildInDataPath("OrvoGameLuaFramework", OrvoABConst::project_build_info));
  EXPECT_EQ(OrvoABTools::LocalResPath("Hall", "version.txt"), data + "/Hall/StandaloneLinux64/version.txt");
}

TEST_F(OrvoABToolsTest, PathFormsOnAndroid) {
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(OrvoABTools::GetCurrentPlatformName(), "Android");
  EXPECT_EQ(OrvoABTools::DataPath("OrvoGameLuaFramework"), DataRoot() + "/OrvoGameLuaFramework/Android");
  EXPECT_EQ(OrvoABTools::BuildInDataPath("OrvoGameLuaFramework"), BuiltInRoot() + "/OrvoGameLuaFramework/Android/");
}

TEST_F(OrvoABToolsTest, RootWithTrailingSlashDoesNotDoubleIt) {
  // Replaces the roots chosen by SetUp() with the same ones plus a slash; the join must then yield
  // one slash, not two.
  tilehaven::AppPaths::Set({DataRoot() + "/", BuiltInRoot() + "/", "/tmp"});
  EXPECT_EQ(OrvoABTools::DataPath("P"), DataRoot() + "/P/StandaloneLinux64");
  EXPECT_EQ(OrvoABTools::BuildInDataPath("P", "f"), BuiltInRoot() + "/P/StandaloneLinux64/f");
}

TEST(PlatformDirectoryName, EveryRunningPlatform) {
  const std::pair<RuntimePlatform, const char*> table[] = {
      {RuntimePlatform::LinuxPlayer, "StandaloneLinux64"},
      {RuntimePlatform::LinuxEditor, "StandaloneLinux64"},
      {RuntimePlatform::WindowsPlayer, "StandaloneWindows"},
      {RuntimePlatform::WindowsEditor, "StandaloneWindows"},
      {RuntimePlatform::OSXPlayer, "StandaloneOSX"},
      {RuntimePlatform::OSXEditor, "StandaloneOSX"},
      {RuntimePlatform::IPhonePlayer, "iOS"},
      {RuntimePlatform::Android, "Android"},
  };
  for (const auto& [platform, name] : table) {
    EXPECT_EQ(OrvoABTools::PlatformDirectoryName(platform), name) << tilehaven::RuntimePlatformName(platform);
  }
}

TEST_F(OrvoABToolsTest, DefaultServerFilePathFollowsThePlatform) {
  DefaultServerFilePath layout;
  // The version sits between project and platform here, while local paths carry no version at all.
  EXPECT_EQ(OrvoABTools::ServerPath(layout, "http://127.0.0.1:8000/res", "Hall", "1.0.2", "project_build_info.json"),
            "http://127.0.0.1:8000/res/Hall/1.0.2/StandaloneLinux64/project_build_info.json");
  Application::SetPlatform(RuntimePlatform::Android);
  // The same layout object now answers with Android, so the platform is looked up on each call and
  // not kept from construction.
  EXPECT_EQ(layout.ServerPath("http://h", "OrvoGameLuaFramework", "3", "OrvoGameLuaFramework.zip"),
            "http://h/OrvoGameLuaFramework/3/Android/OrvoGameLuaFramework.zip");
}

TEST(Md5, KnownDigestsOfTexts) {
  EXPECT_EQ(OrvoABTools::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(OrvoABTools::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(OrvoABTools::md5("游戏开始!"), "a431c6d95def864c6b2a82c31c1cd368");
  EXPECT_EQ(OrvoABTools::md5(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST_F(OrvoABToolsTest, Md5FileOfEmptyAndMultiChunkFiles) {
  auto empty = folder_ / "empty.bin";
  Write(empty, "");
  EXPECT_EQ(OrvoABTools::md5file(empty.string()), "d41d8cd98f00b204e9800998ecf8427e");

  // 76800 bytes: more than one read buffer, with a partial last chunk.
  std::string bytes;
  // 300 rounds of 256 values give 76800 bytes. Each byte value occurs, zero included, so stopping
  // at a null or reading as text would change the digest.
  for (int round = 0; round < 300; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  auto file = folder_ / "bytes.bin";
  Write(file, bytes);
  EXPECT_EQ(OrvoABTools::md5file(file.string()), "97ab7d414a0df5138afc887ee74a0aff");

  std::ifstream stream(file, std::ios::binary);
  stream.seekg(76800 - 3);
  // Hashing starts at the stream's current position, not at the beginning: only the last three
  // bytes (253, 254, 255) count. The call also closes the caller's stream.
  EXPECT_EQ(OrvoABTools::md5file(stream), OrvoABTools::md5(bytes.substr(76800 - 3)));
  EXPECT_FALSE(stream.is_open());
}

TEST_F(OrvoABToolsTest, Md5FileOfAReadOnlyFile) {
  auto file = folder_ / "ro.bin";
  Write(file, "abc");
  // With only the owner's read bit left, md5file() has to open the file without asking for write
  // access.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_EQ(OrvoABTools::md5file(file.string()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(OrvoABToolsTest, Md5FileFailureMessage) {
  std::string missing = (folder_ / "missing.bin").string();
  try {
    (void)OrvoABTools::md5file(missing);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    std::string message = error.what();
    // rfind() with position 0 can match only at the very start, so a result of 0 means the message
    // begins with this text.
    EXPECT_EQ(message.rfind("md5file() fail, error:", 0), 0u) << message;
    EXPECT_NE(message.find(missing), std::string::npos) << message;
  }
}

TEST_F(OrvoABToolsTest, VersionFileKeepsTextExactly) {
  // A missing version file reads as empty text and does not throw. A saved empty version reads the
  // same, so only the file's existence, checked at the end, tells the two apart.
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "");
  OrvoABTools::SaveVersion("Hall", "1.0.2\n");
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "1.0.2\n");
  // The line break is part of the version: nothing is trimmed on saving or reading, so "1.0.2\n"
  // and "1.0.2" count as different versions.
  EXPECT_NE(OrvoABTools::LocalResVersion("Hall"), "1.0.2");
  OrvoABTools::SaveVersion("Hall", "版本 2");
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "版本 2");
  std::ifstream file(OrvoABTools::LocalResPath("Hall", "version.txt"), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "版本 2");  // no byte-order mark, no line break
  OrvoABTools::SaveVersion("Hall", "");
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "");
  EXPECT_TRUE(std::filesystem::exists(OrvoABTools::LocalResPath("Hall", "version.txt")));
}

TEST_F(OrvoABToolsTest, SaveVersionFailsWhereItCannotWrite) {
  // The project directory is a file: neither the directory nor the version file can be made.
  Write(OrvoABTools::DataPath("Hall"), "not a directory");
  // A regular file in the directory's place stops the write even for a root user, whom permission
  // bits would not hold back.
  EXPECT_ANY_THROW(OrvoABTools::SaveVersion("Hall", "1"));
}

}  // namespace
}  // namespace OrvoABManager
