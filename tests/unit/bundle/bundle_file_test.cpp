// Bundle files: write and read back, determinism, and the errors of opening and reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/bundle/bundle_file.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/services/file_system.h"
#include "platform/zip/zip_writer.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// googletest makes a new fixture object for each test, so each one works in its own empty folder
// and file names may repeat between tests.
class BundleFileTest : public testing::Test {
 protected:
  // A bundle with one asset of every kind but the manifest, and a name shared by two kinds.
  static BundleWriter Sample() {
    // The bundle's name is given here and is independent of the file name it is later written
    // under: the round trip reads back "hall_ui.ab" from a file called "b.ab".
    BundleWriter writer("hall_ui.ab");
    writer.Add(AssetKind::TextAsset, "Main", "print('大厅')", ".lua");
    // The explicit length 3 is needed because the data starts with a zero byte; built from the
    // bare literal, the string would be empty. It also shows that binary data survives the round
    // trip.
    writer.Add(AssetKind::TextAsset, "Login", std::string("\0\x01\x02", 3), ".bytes");
    writer.Add(AssetKind::Template, "Login", R"({"format":1,"root":{"name":"Login"}})", ".json");
    writer.Add(AssetKind::Scene, "Hall", R"({"format":1,"objects":[]})", ".scene.json");
    writer.Add(AssetKind::AudioClip, "click", "OggS....", ".ogg");
    writer.Add(AssetKind::Texture, "bg", "\x89PNG....", ".png");
    return writer;
  }

  // Writes first, then opens the same path, so what comes back was parsed from disk and not taken
  // from the writer. Tests that look at the raw file rely on the default name "b.ab".
  Result<std::unique_ptr<BundleFile>> WriteAndOpen(const BundleWriter& writer, const std::string& name = "b.ab") {
    writer.Write(folder_ / name);
    return BundleFile::Open(folder_ / name);
  }

  static std::string Bytes(const fs::path& path) { return ReadFileBytes(path).value(); }

  // Bundles opened inside a test are locals of its body, so they are destroyed before this member
  // removes the folder.
  test::TemporaryFolder folder_;
};

TEST_F(BundleFileTest, RoundTripOfEveryKind) {
  auto opened = WriteAndOpen(Sample());
  ASSERT_TRUE(opened.ok()) << opened.error();
  const BundleFile& bundle = *opened.value();
  EXPECT_EQ(bundle.name(), "hall_ui.ab");
  // Six and not five: the text "Login" and the template "Login" are separate assets, because name
  // and kind together identify one.
  ASSERT_EQ(bundle.assets().size(), 6u);
  EXPECT_EQ(bundle.ReadAsset("Main", AssetKind::TextAsset).value(), "print('大厅')");
  EXPECT_EQ(bundle.ReadAsset("Login", AssetKind::TextAsset).value(), std::string("\0\x01\x02", 3));
  EXPECT_EQ(bundle.ReadAsset("Login", AssetKind::Template).value(), R"({"format":1,"root":{"name":"Login"}})");
  EXPECT_EQ(bundle.ReadAsset("Hall", AssetKind::Scene).value(), R"({"format":1,"objects":[]})");
  EXPECT_EQ(bundle.ReadAsset("click", AssetKind::AudioClip).value(), "OggS....");
  // An entry is named by a folder for the kind, then the asset name, then the extension given to
  // Add: "texture/" + "bg" + ".png". The extension may hold more than one dot, as ".scene.json"
  // does on the next line.
  EXPECT_EQ(bundle.Find("bg")->entry, "texture/bg.png");
  EXPECT_EQ(bundle.Find("Hall")->entry, "scene/Hall.scene.json");
}

TEST_F(BundleFileTest, LookUpByNameAndKind) {
  auto opened = WriteAndOpen(Sample());
  ASSERT_TRUE(opened.ok()) << opened.error();
  const BundleFile& bundle = *opened.value();
  // Index order is entry order: "template/Login.json" before "text/Login.bytes".
  ASSERT_NE(bundle.Find("Login"), nullptr);
  EXPECT_EQ(bundle.Find("Login")->kind, AssetKind::Template);
  EXPECT_EQ(bundle.Find("Login", AssetKind::TextAsset)->kind, AssetKind::TextAsset);
  // The name exists under two other kinds, but a lookup with a kind needs both to match and does
  // not fall back to the name alone.
  EXPECT_EQ(bundle.Find("Login", AssetKind::Scene), nullptr);
  EXPECT_EQ(bundle.Find("main"), nullptr);  // names compare exactly
  EXPECT_FALSE(bundle.Contains("Main", AssetKind::Texture));

  Result<std::string> missing = bundle.ReadAsset("Nope", AssetKind::TextAsset);
  ASSERT_FALSE(missing.ok());
  // The message shows the kind by the word used in the index, "text", and not by the enumerator's
  // name TextAsset.
  EXPECT_NE(missing.error().find("has no asset \"Nope\" (text)"), std::string::npos) << missing.error();
}

TEST_F(BundleFileTest, SameAssetsGiveIdenticalBytesWhateverTheOrder) {
  Sample().Write(folder_ / "one.ab");
  // The same six assets as in Sample(), added last to first. Equal files then mean that the order
  // of the Add calls does not reach the output. Keep this list in step with Sample(), or the
  // comparison fails for the wrong reason.
  BundleWriter reversed("hall_ui.ab");
  reversed.Add(AssetKind::Texture, "bg", "\x89PNG....", ".png");
  reversed.Add(AssetKind::AudioClip, "click", "OggS....", ".ogg");
  reversed.Add(AssetKind::Scene, "Hall", R"({"format":1,"objects":[]})", ".scene.json");
  reversed.Add(AssetKind::Template, "Login", R"({"format":1,"root":{"name":"Login"}})", ".json");
  reversed.Add(AssetKind::TextAsset, "Login", std::string("\0\x01\x02", 3), ".bytes");
  reversed.Add(AssetKind::TextAsset, "Main", "print('大厅')", ".lua");
  reversed.Write(folder_ / "two.ab");
  EXPECT_EQ(Bytes(folder_ / "one.ab"), Bytes(folder_ / "two.ab"));
}

TEST_F(BundleFileTest, DeflatedBundlesReadTheSame) {
  BundleWriter writer = Sample();
  writer.SetMethod(ZipMethod::Deflate);
  // 200000 equal bytes would take at least that much room if stored plainly, so the limit of 10000
  // bytes at the end can only be met when the data really was compressed.
  std::string big(200000, 'x');
  writer.Add(AssetKind::TextAsset, "big", big, ".txt");
  auto opened = WriteAndOpen(writer);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // No kind is passed here; the name alone is enough to find the asset.
  EXPECT_EQ(opened.value()->ReadAsset("big").value(), big);
  EXPECT_LT(fs::file_size(folder_ / "b.ab"), 10000u);
}

TEST_F(BundleFileTest, WriterRefusesBadNames) {
  BundleWriter writer("b");
  writer.Add(AssetKind::TextAsset, "a", "", ".lua");
  // The differing extension does not help: it is not part of an asset's identity.
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "a", "", ".txt"), std::invalid_argument);  // (name, kind) repeats
  EXPECT_NO_THROW(writer.Add(AssetKind::Texture, "a", "", ".png"));
  // Names become part of an entry path, so one that climbs out with ".." is refused when it is
  // added, not when the file is written.
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "../x", ""), std::invalid_argument);
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "", ""), std::invalid_argument);
  // An extension has to begin with a dot. The next case does begin with one but holds a slash,
  // which would put the entry into another folder.
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "x", "", "lua"), std::invalid_argument);
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "x", "", "./y"), std::invalid_argument);
  // Different names that would map to one entry.
  writer.Add(AssetKind::TextAsset, "p.q", "");
  // "p.q" without an extension and "p" with ".q" both give the entry "text/p.q", though their
  // names differ.
  EXPECT_THROW(writer.Add(AssetKind::TextAsset, "p", "", ".q"), std::invalid_argument);
  // The refused call must leave no trace: were ("p", text) already recorded by it, this Add would
  // count as a repeat and throw.
  EXPECT_NO_THROW(writer.Add(AssetKind::TextAsset, "p", "", ".r"));
}

TEST_F(BundleFileTest, EmptyAssetAndEmptyBundle) {
  // The writer is written out twice, with an asset added in between, so Write must leave it
  // usable. The first file has no assets at all and still opens.
  BundleWriter writer("empty");
  auto none = WriteAndOpen(writer, "none.ab");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none.value()->assets().empty());
  writer.Add(AssetKind::TextAsset, "blank", "");
  auto one = WriteAndOpen(writer, "one.ab");
  ASSERT_TRUE(one.ok()) << one.error();
  // Empty content is a valid asset and reads back as an empty string, not as an error.
  EXPECT_EQ(one.value()->ReadAsset("blank").value(), "");
}

// One row of the table of broken indexes: the label is shown when a check fails, and the expected
// text needs to be only a part of the error message.
struct OpenError {
  const char* label;
  std::string indexText;  // empty: no index entry at all
  const char* expected;
};

TEST_F(BundleFileTest, OpenErrorsNameTheProblem) {
  Result<std::unique_ptr<BundleFile>> missing = BundleFile::Open(folder_ / "missing.ab");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("file not found: " + (folder_ / "missing.ab").string()), std::string::npos) << missing.error();

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Open reads it.
  std::ofstream(folder_ / "text.ab") << "this is not a zip archive at all";
  Result<std::unique_ptr<BundleFile>> notZip = BundleFile::Open(folder_ / "text.ab");
  ASSERT_FALSE(notZip.ok());
  EXPECT_NE(notZip.error().find("not a zip archive"), std::string::npos) << notZip.error();

  // Each row breaks a single rule and keeps the rest of the index valid, so the error found is the
  // one meant. In "not JSON" the text ends after its first character, hence column 2. In "repeated
  // asset" the two entries differ, so it is the name and kind that clash.
  const OpenError table[] = {
      {"no index", "", "has no __bundle__.json"},
      {"not JSON", "{", "line 1, column 2: syntax error"},
      {"no format", R"({"assets": []})", "\"format\" is missing"},
      {"newer format", R"({"format": 2, "assets": []})", "\"format\" is 2"},
      {"no assets", R"({"format": 1})", "\"assets\" is missing"},
      {"unknown kind", R"({"format": 1, "assets": [{"name": "a", "kind": "mesh", "entry": "data"}]})", "not an asset kind: \"mesh\""},
      {"unsafe entry", R"({"format": 1, "assets": [{"name": "a", "kind": "text", "entry": "../data"}]})", "not a safe entry name"},
      {"empty name", R"({"format": 1, "assets": [{"name": "", "kind": "text", "entry": "data"}]})", "\"assets[0].name\" must not be empty"},
      {"repeated asset",
       R"({"format": 1, "assets": [{"name": "a", "kind": "text", "entry": "data"}, {"name": "a", "kind": "text", "entry": "data2"}]})",
       "repeats the asset \"a\""},
      {"missing entry", R"({"format": 1, "assets": [{"name": "a", "kind": "text", "entry": "gone"}]})",
       "names the entry \"gone\", which the archive lacks"},
      {"wrong type", R"({"format": 1, "assets": [{"name": 5, "kind": "text", "entry": "data"}]})", "\"assets[0].name\" should be text"},
  };
  for (const OpenError& row : table) {
    SCOPED_TRACE(row.label);
    fs::path path = folder_ / "crafted.ab";
    // Both data entries go into the archive for every row, so an index naming "data" or "data2"
    // cannot fail for lack of the entry. Only "gone" is really absent.
    std::string data = "x";
    std::string data2 = "y";
    std::vector<ZipWriteEntry> entries{{"data", data, ZipMethod::Store}, {"data2", data2, ZipMethod::Store}};
    // The index is written by hand and not through BundleWriter, which refuses such input. An
    // empty text leaves the entry out altogether, which the first row needs.
    if (!row.indexText.empty()) entries.push_back({"__bundle__.json", row.indexText, ZipMethod::Store});
    // Every row writes to the same path; the bundle result of the previous row was already
    // destroyed at the end of its pass.
    WriteZipArchive(path, entries);
    Result<std::unique_ptr<BundleFile>> opened = BundleFile::Open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find(row.expected), std::string::npos) << opened.error();
    // Besides the cause, each message has to name the archive, so that a bad bundle can be found
    // among many.
    EXPECT_NE(opened.error().find(path.string()), std::string::npos) << opened.error();
  }
}

TEST_F(BundleFileTest, DamagedAssetDataFailsTheRead) {
  BundleWriter writer("b");
  writer.Add(AssetKind::TextAsset, "script", "return 'the original script text'", ".lua");
  writer.Add(AssetKind::TextAsset, "other", "intact", ".lua");
  writer.Write(folder_ / "b.ab");
  std::string bytes = Bytes(folder_ / "b.ab");
  // The script's text can be searched for in the raw file only because the writer stores it
  // uncompressed by default; the assertion after this stops the test if that changes.
  std::size_t at = bytes.find("original");
  ASSERT_NE(at, std::string::npos);
  // One letter is replaced by another, so all sizes and offsets in the archive stay right and only
  // the checksum of this entry no longer fits its data.
  bytes[at] = 'O';
  std::ofstream(folder_ / "b.ab", std::ios::binary | std::ios::trunc) << bytes;

  auto opened = BundleFile::Open(folder_ / "b.ab");
  ASSERT_TRUE(opened.ok()) << opened.error();  // the index is intact
  Result<std::string> damaged = opened.value()->ReadAsset("script");
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.error().find("text/script.lua"), std::string::npos) << damaged.error();
  EXPECT_NE(damaged.error().find("CRC"), std::string::npos) << damaged.error();
  // Damage stays confined to its own entry: the same open bundle still reads its other asset.
  EXPECT_EQ(opened.value()->ReadAsset("other").value(), "intact");
}

}  // namespace
}  // namespace tilehaven
