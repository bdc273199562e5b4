// tilehaven-pack on a real project source: layouts, digests, archive, reproducibility.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "pack_runner.h"
#include "platform/bundle/bundle_file.h"
#include "resources/OrvoABTools.h"
#include "resources/records/ProjectBuildInfo.h"

namespace tilehaven::test {
namespace {

namespace fs = std::filesystem;

// Runs the packer as a separate program on the hall fixture and inspects what it leaves on disk.
// The results are read in two ways: through the project's own readers (ProjectBuildInfo,
// BundleFile), and through md5sum, unzip and zipinfo, which share no code with the packer and so
// can't repeat a mistake of it. These tools must be installed where the tests run. Output goes
// below folder_, and BuildArguments() and ProjectFolder() have to agree on project, version and
// platform.
class PackBuildTest : public testing::Test {
 protected:
  // `extra` replaces the default options and is not added to them: passing "" drops both the
  // suffix and the archive, so the Lua bundle is then named hall_lua and not hall_lua.ab. Paths
  // are quoted because the arguments form one command line.
  std::string BuildArguments(const fs::path& out, const std::string& extra = "--suffix .ab --zip") {
    return "build --src " + Quote((FixturesDir() / "pack" / "hall").string()) +
           " --project Hall --version 1.0.2 --platform Android --out " + Quote(out.string()) + " " + extra;
  }
  // Follows the values fixed in BuildArguments(), giving <out>/Hall/1.0.2/Android.
  fs::path ProjectFolder(const fs::path& out) { return out / "Hall" / "1.0.2" / "Android"; }

  TemporaryFolder folder_;
};

TEST_F(PackBuildTest, WritesTheServerAndBuiltInLayouts) {
  fs::path out = folder_ / "server";
  PackRun run = RunPack(BuildArguments(out) + " --builtin " + Quote((folder_ / "builtin").string()), folder_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("built Hall 1.0.2 for Android: 4 bundles"), std::string::npos) << run.out;

  // Maps file names to their bytes. std::map sorts by byte value, so the capitalised Android and
  // Hall.zip come before the hall_ names in the list expected below.
  std::map<std::string, std::string> server = TreeContents(ProjectFolder(out));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : server) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Android", "Hall.zip", "hall_audio.ab", "hall_common.ab", "hall_lua.ab", "hall_ui.ab",
                                             "project_build_info.json"}));
  // version.txt lies outside the version folder, under versions/Hall, and holds the bare number
  // without a line end.
  EXPECT_EQ(ReadFileBytes(out / "versions" / "Hall" / "version.txt").value(), "1.0.2");

  std::map<std::string, std::string> builtin = TreeContents(folder_ / "builtin" / "Hall" / "Android");
  // The archive is the one file that the built-in copy lacks. With it removed, the two trees must
  // match in names and bytes. The built-in path has no version level.
  server.erase("Hall.zip");
  EXPECT_EQ(builtin, server);
  EXPECT_FALSE(fs::exists(folder_ / "builtin" / "Hall" / "Android" / "version.txt"));

  auto info = OrvoABManager::ProjectBuildInfo::FromFile(ProjectFolder(out) / "project_build_info.json");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info.value().projectName, "Hall");
  EXPECT_EQ(info.value().displayName, "麻将大厅");
  EXPECT_EQ(info.value().dependenceProject, std::vector<std::string>{"OrvoGameLuaFramework"});
  EXPECT_EQ(info.value().suffix, ".ab");
  EXPECT_EQ(info.value().version, "1.0.2");
  EXPECT_EQ(info.value().update_message, "新增血战到底");
  EXPECT_EQ(info.value().update_date, "2024-05-01");
  // Four content bundles plus the manifest bundle, which is named after the platform and comes
  // last. The packer's own message counts only the four.
  ASSERT_EQ(info.value().bundleInfos.size(), 5u);
  EXPECT_EQ(info.value().bundleInfos.back().bundleName, "Android");
}

TEST_F(PackBuildTest, DescriptionMatchesMd5sumAndFileSizes) {
  fs::path out = folder_ / "server";
  ASSERT_EQ(RunPack(BuildArguments(out), folder_.path()).exitCode, 0);
  fs::path project = ProjectFolder(out);
  auto info = OrvoABManager::ProjectBuildInfo::FromFile(project / "project_build_info.json");
  ASSERT_TRUE(info.ok()) << info.error();
  // bundleName already contains the suffix, so it serves as the file name. The loop covers the
  // manifest bundle too.
  for (const auto& bundle : info.value().bundleInfos) {
    fs::path file = project / bundle.bundleName;
    std::string md5sum = Capture("md5sum " + Quote(file.string()));
    // md5sum prints 32 hex digits followed by the file name; only the digits are compared.
    EXPECT_EQ(md5sum.substr(0, 32), bundle.md5) << bundle.bundleName;
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), bundle.bundleSize) << bundle.bundleName;
  }
}

TEST_F(PackBuildTest, ArchiveIsFlatAndAcceptedByUnzip) {
  fs::path out = folder_ / "server";
  ASSERT_EQ(RunPack(BuildArguments(out), folder_.path()).exitCode, 0);
  fs::path archive = ProjectFolder(out) / "Hall.zip";
  // The exit status is echoed into the captured text, so the output and the status can be checked
  // from one run.
  std::string test = Capture("unzip -t " + Quote(archive.string()) + " 2>&1; echo rc=$?");
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  EXPECT_NE(test.find("rc=0"), std::string::npos) << test;
  std::string listing = Capture("unzip -Z1 " + Quote(archive.string()));
  // Names without a slash show that the archive is flat. The entry order is fixed as well: the
  // bundles sorted by name, then the manifest bundle, then the description.
  EXPECT_EQ(listing, "hall_audio.ab\nhall_common.ab\nhall_lua.ab\nhall_ui.ab\nAndroid\nproject_build_info.json\n");
  // Deflate at level 9 ("defX" in zipinfo's listing).
  EXPECT_NE(Capture("zipinfo " + Quote(archive.string())).find("defX"), std::string::npos);
  // Unpacks one entry to standard output and compares its digest with that of the file on disk, so
  // the archive must hold the same bytes as the loose bundle.
  std::string unpacked = Capture("unzip -p " + Quote(archive.string()) + " hall_lua.ab | md5sum");
  EXPECT_EQ(unpacked.substr(0, 32), OrvoABManager::OrvoABTools::md5file((ProjectFolder(out) / "hall_lua.ab").string()));
}

TEST_F(PackBuildTest, BundlesHoldTheAssetsAndTheManifestTheDependencies) {
  fs::path out = folder_ / "server";
  ASSERT_EQ(RunPack(BuildArguments(out), folder_.path()).exitCode, 0);
  auto lua = BundleFile::Open(ProjectFolder(out) / "hall_lua.ab");
  ASSERT_TRUE(lua.ok()) << lua.error();
  // Assets are looked up without folder or extension: ui/Lobby is found as "Lobby". The script's
  // text must be unchanged, final line break included.
  EXPECT_EQ(lua.value()->ReadAsset("Main", AssetKind::TextAsset).value(), "require \"ui/Lobby\"\nfunction Main() print(\"hall\") end\n");
  EXPECT_TRUE(lua.value()->Contains("Lobby", AssetKind::TextAsset));  // from the ui/ sub-folder
  EXPECT_TRUE(lua.value()->Contains("config", AssetKind::TextAsset));
  EXPECT_TRUE(lua.value()->Contains("messages", AssetKind::TextAsset));

  auto ui = BundleFile::Open(ProjectFolder(out) / "hall_ui.ab");
  ASSERT_TRUE(ui.ok()) << ui.error();
  EXPECT_TRUE(ui.value()->Contains("LobbyPanel", AssetKind::Template));
  EXPECT_TRUE(ui.value()->Contains("Hall", AssetKind::Scene));
  auto common = BundleFile::Open(ProjectFolder(out) / "hall_common.ab");
  EXPECT_TRUE(common.value()->Contains("background", AssetKind::Texture));
  auto audio = BundleFile::Open(ProjectFolder(out) / "hall_audio.ab");
  EXPECT_TRUE(audio.value()->Contains("click", AssetKind::AudioClip));
  EXPECT_TRUE(audio.value()->Contains("win", AssetKind::AudioClip));

  auto manifestBundle = BundleFile::Open(ProjectFolder(out) / "Android");
  ASSERT_TRUE(manifestBundle.ok()) << manifestBundle.error();
  auto manifest = manifestBundle.value()->ReadManifest();
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // The manifest does not list the bundle that contains it, hence four names and not five.
  EXPECT_EQ(manifest.value().GetAllAssetBundles(),
            (std::vector<std::string>{"hall_audio.ab", "hall_common.ab", "hall_lua.ab", "hall_ui.ab"}));
  // The order is part of the check and is not alphabetical, which would put hall_audio.ab first. A
  // change in how dependencies are walked can fail here although the set is the same.
  EXPECT_EQ(manifest.value().GetAllDependencies("hall_lua.ab"),
            (std::vector<std::string>{"hall_ui.ab", "hall_common.ab", "hall_audio.ab"}));
}

// The runs differ in time zone because zip entries store local time without a zone, so a clock
// time leaking into the archive would show. Each run has its own output folder, since a second
// build into the same one would get sequence number 2 and so a different description.
TEST_F(PackBuildTest, SameInputGivesIdenticalBytes) {
  ASSERT_EQ(RunPack(BuildArguments(folder_ / "a") + " --builtin " + Quote((folder_ / "ba").string()), folder_.path(), "TZ=UTC0").exitCode,
            0);
  ASSERT_EQ(
      RunPack(BuildArguments(folder_ / "b") + " --builtin " + Quote((folder_ / "bb").string()), folder_.path(), "TZ=EST5EDT").exitCode, 0);
  std::map<std::string, std::string> first = TreeContents(folder_ / "a");
  // Seven files in the project folder plus version.txt. The count also rules out comparing two
  // empty trees.
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(first, TreeContents(folder_ / "b"));
  EXPECT_EQ(TreeContents(folder_ / "ba"), TreeContents(folder_ / "bb"));
}

TEST_F(PackBuildTest, RebuildReplacesThePreviousBuild) {
  fs::path out = folder_ / "server";
  ASSERT_EQ(RunPack(BuildArguments(out), folder_.path()).exitCode, 0);
  { std::ofstream(ProjectFolder(out) / "stale.ab") << "left over"; }
  // The empty `extra` makes the second build differ from the first, so the .ab files and Hall.zip
  // must disappear as well as the planted stale.ab.
  PackRun again = RunPack(BuildArguments(out, ""), folder_.path());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_FALSE(fs::exists(ProjectFolder(out) / "stale.ab"));
  EXPECT_FALSE(fs::exists(ProjectFolder(out) / "Hall.zip"));
  EXPECT_TRUE(fs::exists(ProjectFolder(out) / "hall_lua"));  // no suffix this time
  // Looks one level up, in the folder of the version, where a temporary or set-aside copy of the
  // build would lie.
  for (const auto& entry : fs::directory_iterator(ProjectFolder(out).parent_path())) {
    EXPECT_EQ(entry.path().filename(), "Android") << "left beside the build: " << entry.path();
  }
}

TEST_F(PackBuildTest, SequenceNumbersGrowWithEveryBuildUnlessOneIsGiven) {
  fs::path out = folder_ / "server";
  // Writes out its own command because BuildArguments() fixes the version at 1.0.2. All calls
  // share `out`, so each build sees the earlier ones and the order of the calls below matters.
  auto build = [&](const std::string& version, const std::string& extra) {
    PackRun run = RunPack("build --src " + Quote((FixturesDir() / "pack" / "hall").string()) + " --project Hall --version " + version +
                              " --platform Android --out " + Quote(out.string()) + " " + extra,
                          folder_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto info = OrvoABManager::ProjectBuildInfo::FromFile(out / "Hall" / version / "Android" / "project_build_info.json");
    // The line breaks on both sides make the number match whole; without the closing one, 1 would
    // also be found in 10 or 11.
    EXPECT_NE(run.out.find("\ndescription sequence number " + std::to_string(info.value().sequence) + "\n"), std::string::npos) << run.out;
    return info.value().sequence;
  };
  EXPECT_EQ(build("1", ""), 1);
  EXPECT_EQ(build("2", ""), 2);
  EXPECT_EQ(build("2", ""), 3) << "a rebuild of a version counts its previous build";
  // A given number is taken as it is and becomes the new base, so the next build without one gets
  // 11 and not 4.
  EXPECT_EQ(build("3", "--sequence 10"), 10);
  EXPECT_EQ(build("4", ""), 11);
}

// A web server whose workers run as another user must be able to read the whole output, and the
// packer's own strict umask must not decide that.
TEST_F(PackBuildTest, ServerOutputIsWorldReadableWhateverTheUmask) {
  fs::path out = folder_ / "server";
  // With this umask, a folder made with the usual 0777 would end as 0700 and a file made with 0666
  // as 0600, so the packer has to set the modes itself.
  PackRun run = RunPack(BuildArguments(out), folder_.path(), "umask 077;");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto mode = [](const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask); };
  // Checked separately because the recursive iterator visits what is below `out`, not `out`
  // itself.
  EXPECT_EQ(mode(out), 0755u);
  // Counted so that the mode checks can't pass merely because the loop found nothing.
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    EXPECT_EQ(mode(entry.path()), entry.is_directory() ? 0755u : 0644u) << entry.path();
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 8u);  // 5 bundles, description, archive, version.txt
}

}  // namespace
}  // namespace tilehaven::test
