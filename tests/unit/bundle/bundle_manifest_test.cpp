// The bundle manifest: JSON form, name checks and the order of all dependencies.
#include <gtest/gtest.h>

#include "platform/bundle/bundle_file.h"
#include "platform/bundle/bundle_manifest.h"
#include "platform/bundle/bundle_writer.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

using Names = std::vector<std::string>;

// a -> b, c;  b -> d;  c -> d, e;  d -> a (a cycle back);  e -> (unlisted) x.
BundleManifest Graph() {
  // "x.ab" appears only as a dependency and never gets a SetDependencies call of its own, while
  // "lone.ab" is listed with nothing to depend on. The tests treat these two cases differently.
  BundleManifest manifest;
  manifest.SetDependencies("a.ab", {"b.ab", "c.ab"});
  manifest.SetDependencies("b.ab", {"d.ab"});
  manifest.SetDependencies("c.ab", {"d.ab", "e.ab"});
  manifest.SetDependencies("d.ab", {"a.ab"});
  manifest.SetDependencies("e.ab", {"x.ab"});
  manifest.SetDependencies("lone.ab", {});
  return manifest;
}

TEST(BundleManifest, AllDependenciesBreadthFirstInListedOrder) {
  BundleManifest manifest = Graph();
  // Traced from a: it gives b and c; b adds d; c offers d again, which is skipped, and adds e; d
  // leads back to a, the start, which is left out; e adds x.
  EXPECT_EQ(manifest.GetAllDependencies("a.ab"), (Names{"b.ab", "c.ab", "d.ab", "e.ab", "x.ab"}));
  // From c the cycle is entered elsewhere: d and e come first, then a through d, x through e, and
  // at last b through a.
  EXPECT_EQ(manifest.GetAllDependencies("c.ab"), (Names{"d.ab", "e.ab", "a.ab", "x.ab", "b.ab"}));
  EXPECT_EQ(manifest.GetAllDependencies("d.ab"), (Names{"a.ab", "b.ab", "c.ab", "e.ab", "x.ab"}));
  EXPECT_EQ(manifest.GetAllDependencies("lone.ab"), Names{});
  // A name the manifest does not know gives an empty list, the same as a bundle without
  // dependencies, and no error.
  EXPECT_EQ(manifest.GetAllDependencies("unknown.ab"), Names{});
  EXPECT_EQ(manifest.GetDirectDependencies("c.ab"), (Names{"d.ab", "e.ab"}));
  // "x.ab" is absent, since only bundles with a record of their own are listed.
  EXPECT_EQ(manifest.GetAllAssetBundles(), (Names{"a.ab", "b.ab", "c.ab", "d.ab", "e.ab", "lone.ab"}));
}

TEST(BundleManifest, SelfDependencyIsNotListed) {
  BundleManifest manifest;
  // A bundle that names itself is accepted when set, but is dropped from the result, so no caller
  // is told to load a bundle before itself.
  manifest.SetDependencies("a", {"a", "b"});
  EXPECT_EQ(manifest.GetAllDependencies("a"), Names{"b"});
}

TEST(BundleManifest, JsonRoundTripAndErrors) {
  BundleManifest manifest = Graph();
  Result<BundleManifest> back = BundleManifest::FromJson(manifest.ToJson(), "m");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), manifest);
  // Dependency order carries meaning, so it is compared after the round trip too.
  EXPECT_EQ(back.value().GetAllDependencies("a.ab"), manifest.GetAllDependencies("a.ab"));

  // Pairs of a faulty manifest and a part of the expected error. Messages point at the exact
  // element: "/etc" is the second dependency of the first bundle, hence
  // bundles[0].dependencies[1].
  const std::pair<const char*, const char*> table[] = {
      {R"({"format": 1})", "\"bundles\" is missing"},
      {R"({"bundles": [{"name": "../a", "dependencies": []}]})", "\"bundles[0].name\" is not a safe bundle file name: \"../a\""},
      {R"({"bundles": [{"name": "a", "dependencies": ["b", "/etc"]}]})", "\"bundles[0].dependencies[1]\" is not a safe bundle file name"},
      {R"({"bundles": [{"name": "a"}, {"name": "a"}]})", "\"bundles[1].name\" lists the bundle \"a\" a second time"},
      {R"({"bundles": [{"name": "a", "dependencies": "b"}]})", "\"bundles[0].dependencies\" should be an array"},
  };
  for (const auto& [text, expected] : table) {
    Result<BundleManifest> parsed = BundleManifest::FromJson(text, "Android (AssetBundleManifest)");
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(expected), std::string::npos) << parsed.error();
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the source name given to FromJson.
    EXPECT_EQ(parsed.error().rfind("Android (AssetBundleManifest): ", 0), 0u) << parsed.error();
  }
  // The setter applies name checks like those of the JSON reader, both to the bundle itself and to
  // its dependencies, but throws where FromJson returns an error.
  EXPECT_THROW(manifest.SetDependencies("a\\b", {}), std::invalid_argument);
  EXPECT_THROW(manifest.SetDependencies("a", {".."}), std::invalid_argument);
}

TEST(BundleManifest, StoredInAManifestBundle) {
  test::TemporaryFolder folder;
  BundleWriter writer("Android");
  writer.AddManifest(Graph());
  writer.Write(folder / "Android");
  auto opened = BundleFile::Open(folder / "Android");
  ASSERT_TRUE(opened.ok()) << opened.error();
  // The manifest's asset name is fixed and does not follow the bundle's own name, here "Android".
  ASSERT_NE(opened.value()->Find("AssetBundleManifest", AssetKind::Manifest), nullptr);
  Result<BundleManifest> manifest = opened.value()->ReadManifest();
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest.value(), Graph());

  BundleWriter plain("hall_lua.ab");
  plain.Add(AssetKind::TextAsset, "Main", "", ".lua");
  plain.Write(folder / "plain.ab");
  Result<BundleManifest> none = BundleFile::Open(folder / "plain.ab").value()->ReadManifest();
  ASSERT_FALSE(none.ok());
  // An ordinary bundle has no manifest, and asking for one reports a missing asset like any other
  // failed lookup.
  EXPECT_NE(none.error().find("has no asset \"AssetBundleManifest\" (manifest)"), std::string::npos) << none.error();
}

}  // namespace
}  // namespace tilehaven
