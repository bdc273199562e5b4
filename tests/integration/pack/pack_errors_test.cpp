// tilehaven-pack on bad command lines and bad sources: exit code 2, a clear message, no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pack_runner.h"

namespace tilehaven::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A template whose root carries a LuaBehaviour with these extra fields.
std::string BehaviourTemplate(const std::string& fields) {
  // The fixed part ends with a comma, so `fields` has to hold at least one complete "key": value
  // pair and no trailing comma. The closing text then ends, in order, the fields object, the
  // component, the components array, the root and the document.
  return R"({"format": 1, "root": {"name": "View", "components": [{"type": "LuaBehaviour", "fields": {"projectName": "Hall", "luaFileName": "View", )" +
         fields + "}}]}}";
}

// One row of the table: `change` edits a private copy of the hall fixture, and `expected` is a
// piece of the error text, not the whole of it.
struct BadSource {
  const char* label;
  std::function<void(const fs::path& source)> change;
  const char* expected;
  // The default is a valid command line, so in rows that leave it out the edited source is what
  // has to cause the error. The text goes into the command unquoted, so the shell splits it into
  // separate arguments.
  const char* options = "--project Hall --version 1 --platform Android";
};

// Starts each row from a fresh copy of the fixture, applies one change or one odd option, and
// expects exit code 2, the message, and neither output folder.
TEST(PackErrors, BadSourcesStopWithExitCode2AndWriteNothing) {
  // Rows with an empty lambda leave the source as it is, because their fault is in the options.
  // Two rows depend on how output names are put together. Project "project" with folder
  // "build_info" and suffix ".json" gives project_build_info.json, the name of the description
  // itself. Folder "LUA" beside "lua" gives the id hall_lua twice, since ids are in lower case;
  // that row needs a file system that tells the two folders apart.
  const BadSource table[] = {
      {"dotted bundle folder", [](const fs::path& s) { Write(s / "ui.v2" / "a.lua", ""); }, "bundle folder name \"ui.v2\" is not usable"},
      {"unsafe asset name", [](const fs::path& s) { Write(s / "lua" / "C:x.lua", ""); }, "asset name \"C:x\" is not usable"},
      {"unknown file kind", [](const fs::path& s) { Write(s / "lua" / "notes.md", ""); }, "unknown kind of file"},
      {"file beside bundles", [](const fs::path& s) { Write(s / "README.txt", ""); }, "a file beside the bundle folders"},
      {"same name twice", [](const fs::path& s) { Write(s / "lua" / "other" / "Main.lua", ""); }, "two text assets named \"Main\""},
      {"unknown dependency", [](const fs::path& s) { Write(s / "project.json", R"({"bundleDependencies": {"ui": ["art"]}})"); },
       "bundle \"ui\" depends on \"art\", which is not a bundle folder"},
      {"unknown bundle in dependencies", [](const fs::path& s) { Write(s / "project.json", R"({"bundleDependencies": {"art": []}})"); },
       "\"art\" is not a bundle folder of the project"},
      {"cycle",
       [](const fs::path& s) {
         // The keys are listed as lua, ui, common, yet the expected report starts at common, the
         // first of the three by name. From there it follows the dependencies: common needs lua,
         // lua needs ui, ui needs common. A fixed starting point keeps the message the same
         // whatever the order in the file.
         Write(s / "project.json", R"({"bundleDependencies": {"lua": ["ui"], "ui": ["common"], "common": ["lua"]}})");
       },
       "dependency cycle common -> lua -> ui -> common"},
      {"self dependency", [](const fs::path& s) { Write(s / "project.json", R"({"bundleDependencies": {"ui": ["ui"]}})"); },
       "dependency cycle ui -> ui"},
      {"wrong type in project.json",
       [](const fs::path& s) { Write(s / "project.json", R"({"dependenceProject": "OrvoGameLuaFramework"})"); },
       "project.json: \"dependenceProject\" should be an array, found text"},
      {"unknown key in project.json", [](const fs::path& s) { Write(s / "project.json", R"({"dependencies": {}})"); },
       "\"dependencies\" is not a known key"},
      {"broken project.json", [](const fs::path& s) { Write(s / "project.json", "{"); }, "project.json: line 1, column 2: syntax error"},
      {"unsafe project dependency", [](const fs::path& s) { Write(s / "project.json", R"({"dependenceProject": ["../x"]})"); },
       "\"../x\" is not a usable project name"},
      {"bad template", [](const fs::path& s) { Write(s / "ui" / "Broken.json", R"({"format": 1, "root": {"name": 3}})"); },
       "Broken.json: \"root.name\" should be text"},
      {"bad scene", [](const fs::path& s) { Write(s / "ui" / "Broken.scene.json", R"({"format": 1})"); },
       "Broken.scene.json: \"objects\" is missing"},
      {"behaviour field outside the template",
       [](const fs::path& s) {
         // The template's one object is its root, "View", so "Elsewhere" cannot be found. In the
         // expected path, components[0] is the LuaBehaviour, the first "fields" is its field
         // object, and the second is the array passed in here.
         Write(s / "ui" / "View.json", BehaviourTemplate(R"("fields": [{"name": "a", "transform": {"ref": "Elsewhere"}}])"));
       },
       "View.json: \"root.components[0].fields.fields[0].transform\" refers to \"Elsewhere\", which is not an object here"},
      {"behaviour field array outside the template",
       [](const fs::path& s) {
         // The message must name transforms[1]. So the element at index 0 has to pass, and the
         // report has to carry the index of the failing element and not just the name of the
         // array.
         Write(s / "ui" / "View.json",
               BehaviourTemplate(R"("table_fields": [{"name": "a", "transforms": [{"ref": ""}, {"ref": "../Up"}]}])"));
       },
       "View.json: \"root.components[0].fields.table_fields[0].transforms[1]\" refers to \"../Up\""},
      {"behaviour field type name",
       [](const fs::path& s) {
         // The transform beside it is well formed, so the type name is what gets reported, with
         // both its path and its value.
         Write(s / "ui" / "View.json", BehaviourTemplate(R"("fields": [{"name": "a", "type": "Buton", "transform": {"ref": ""}}])"));
       },
       "View.json: \"root.components[0].fields.fields[0].type\" \"Buton\" is not a field type"},
      {"behaviour field misspelt",
       [](const fs::path& s) {
         // The misspelt key itself has to be reported, at its full path; a complaint that
         // "transform" is missing would not match.
         Write(s / "ui" / "View.json", BehaviourTemplate(R"("fields": [{"name": "a", "transfrom": {"ref": ""}}])"));
       },
       "\"root.components[0].fields.fields[0].transfrom\" is not a known key"},
      {"behaviour field not a node",
       [](const fs::path& s) { Write(s / "ui" / "View.json", BehaviourTemplate(R"("fields": [{"name": "a", "transform": "Title"}])")); },
       "\"root.components[0].fields.fields[0].transform\" must be a reference to a node"},
      {"dotted project", [](const fs::path&) {}, "project name \"my.hall\" is not usable",
       "--project my.hall --version 1 --platform Android"},
      {"unsafe version", [](const fs::path&) {}, "version \"..\" is not usable", "--project Hall --version .. --platform Android"},
      {"unsafe platform", [](const fs::path&) {}, "platform name \"a/b\"", "--project Hall --version 1 --platform a/b"},
      {"bad suffix", [](const fs::path&) {}, "suffix \"ab\" must be empty or one extension",
       "--project Hall --version 1 --platform Android --suffix ab"},
      {"double suffix", [](const fs::path&) {}, "suffix \".a.b\"", "--project Hall --version 1 --platform Android --suffix .a.b"},
      {"reserved file name", [](const fs::path& s) { Write(s / "build_info" / "a.lua", ""); },
       "would be written as \"project_build_info.json\"", "--project project --version 1 --platform Android --suffix .json"},
      {"name not in UTF-8", [](const fs::path& s) { Write(s / "lua" / "caf\xe9.lua", ""); }, "is not usable"},
      {"same bundle id", [](const fs::path& s) { Write(s / "LUA" / "b.lua", ""); }, "have the same bundle id \"hall_lua\""},
  };
  // The label in the trace tells which row failed, since the expectations below are the same lines
  // for all rows.
  for (const BadSource& row : table) {
    SCOPED_TRACE(row.label);
    // Declared inside the loop so that the edits and output of one row cannot reach the next.
    TemporaryFolder folder;
    fs::path source = folder / "src";
    // The copy keeps the shared fixture untouched. It also creates the src folder, and it must be
    // recursive to bring the bundle folders with their files.
    fs::copy(FixturesDir() / "pack" / "hall", source, fs::copy_options::recursive);
    row.change(source);
    // All rows ask for the archive, the server folder and the built-in folder, so the checks that
    // nothing was written cover both places.
    std::string arguments = "build --src " + Quote(source.string()) + " " + row.options + " --zip --out " +
                            Quote((folder / "out").string()) + " --builtin " + Quote((folder / "builtin").string());
    // The captured output is logged beside src, not inside it, where it would count as a file
    // beside the bundle folders.
    PackRun run = RunPack(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(row.expected), std::string::npos) << run.err;
    // Not even an empty folder may appear, so the packer has to finish checking the source and
    // options before it creates its first output directory.
    EXPECT_FALSE(fs::exists(folder / "out"));
    EXPECT_FALSE(fs::exists(folder / "builtin"));
  }
}

// The folder "nope" is not created, and the message must repeat its full path as it was given on
// the command line.
TEST(PackErrors, MissingSourceFolder) {
  TemporaryFolder folder;
  PackRun run = RunPack("build --src " + Quote((folder / "nope").string()) + " --project P --version 1 --platform Android --out " +
                            Quote((folder / "out").string()),
                        folder.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("source folder not found: " + (folder / "nope").string()), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder / "out"));
}

// Exit code 1 stands for a run that failed on the way, as opposed to 2 for input the packer
// refuses. The source and options are good here; the output place is what fails.
TEST(PackErrors, OutputThatCannotBeWrittenExitsWith1AndLeavesNoStaging) {
  TemporaryFolder folder;
  // A regular file stands where the directory out/Hall/1 is needed. That stops the build even for
  // a user whom permission bits would not stop, such as root.
  Write(folder / "out" / "Hall" / "1", "a file where the version folder goes");
  PackRun run = RunPack("build --src " + Quote((FixturesDir() / "pack" / "hall").string()) +
                            " --project Hall --version 1 --platform Android --out " + Quote((folder / "out").string()),
                        folder.path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("tilehaven-pack: failed:"), std::string::npos) << run.err;
  std::vector<fs::path> left;
  // The walk is recursive, so a staging file or folder left at any depth below out would show up
  // as an additional entry.
  for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) left.push_back(entry.path());
  // A directory is visited before its contents and each level has one entry, so the order of the
  // expected list is fixed: Hall, then Hall/1.
  EXPECT_EQ(left, (std::vector<fs::path>{folder / "out" / "Hall", folder / "out" / "Hall" / "1"}));
}

// Runs faulty command lines and then the help forms; the first must exit with 2 and explain
// themselves on standard error, the second exit with 0 and print on standard output.
TEST(PackErrors, UsageErrorsAndHelp) {
  TemporaryFolder folder;
  // The source "x" is not set up anywhere, so options must be judged before the source is looked
  // for. Values are given both ways, as "--sequence 0" and "--sequence=2x". The first is below the
  // lowest allowed number; the second starts with a valid digit but must be refused because the
  // whole text has to be a number.
  const std::pair<const char*, const char*> table[] = {
      {"", "missing command"},
      {"pack", "unknown command \"pack\""},
      {"build --src x --project P --version 1 --platform Android", "missing --out"},
      {"build --src x --project P --version 1 --out o", "missing --platform"},
      {"build --src x --project P --version 1 --platform Android --out o --fast", "unknown option \"--fast\""},
      {"build --src", "--src needs a value"},
      {"build --src x --project P --version 1 --platform Android --out o --sign=", "missing key file after --sign"},
      {"build --src x --project P --version 1 --platform Android --out o --sequence 0",
       "--sequence needs a whole number from 1, found \"0\""},
      {"build --src x --project P --version 1 --platform Android --out o --sequence=2x",
       "--sequence needs a whole number from 1, found \"2x\""},
      {"keygen", "missing --out"},
      {"keygen --out k --force", "unknown option \"--force\""},
  };
  for (const auto& [arguments, expected] : table) {
    PackRun run = RunPack(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_NE(run.err.find(expected), std::string::npos) << arguments << "\n" << run.err;
    // The usage text must follow each of these errors, also the ones about keygen.
    EXPECT_NE(run.err.find("usage: tilehaven-pack build"), std::string::npos) << arguments;
  }
  // Help that was asked for is a success, so it belongs on standard output and standard error has
  // to stay empty.
  for (const char* help : {"--help", "build --help", "keygen --help"}) {
    PackRun run = RunPack(help, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: tilehaven-pack build"), std::string::npos);
    EXPECT_TRUE(run.err.empty());
  }
}

}  // namespace
}  // namespace tilehaven::test
