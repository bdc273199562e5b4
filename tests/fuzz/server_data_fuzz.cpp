// Fuzzes the parsers of what servers and the disk hand the shell: project descriptions, bundle
// manifests, bundle indexes, the account server's version-check answer and the profile settings.
//
// Input: the first byte picks the parser (its value modulo 5), the rest is the text. Checked:
// nothing throws, an error is a short text (a quoted value is cut at 200 characters), and what
// parses writes back into text that parses to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bundle/bundle_index.h"
#include "platform/bundle/bundle_manifest.h"
#include "resources/records/ProfileConfig.h"
#include "resources/records/ProjectBuildInfo.h"
#include "startup/CheckVersionModel.h"

namespace {

// Source names and key paths around one excerpt; far below this for any input.
constexpr std::size_t kLongestError = 1024;

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "server_data_fuzz: %s: %.2000s\n", what, detail.c_str());
  std::abort();
}

// True when it parsed; an error must be a short, non-empty text.
template <class Parsed>
bool Checked(const tilehaven::Result<Parsed>& result) {
  if (!result && (result.error().empty() || result.error().size() > kLongestError)) Broken("error text", result.error());
  return result.ok();
}

void Description(std::string_view text) {
  auto parsed = OrvoABManager::ProjectBuildInfo::FromJson(text, "project_build_info.json");
  if (!Checked(parsed)) return;
  auto again = OrvoABManager::ProjectBuildInfo::FromJson(parsed.value().ToJson(), "written");
  if (!again || !(again.value() == parsed.value())) Broken("description round trip", parsed.value().ToJson());
}

void Manifest(std::string_view text) {
  auto parsed = tilehaven::BundleManifest::FromJson(text, "manifest");
  if (!Checked(parsed)) return;
  for (const std::string& bundle : parsed.value().GetAllAssetBundles()) {
    for (const std::string& dependency : parsed.value().GetAllDependencies(bundle)) {
      if (dependency == bundle) Broken("a bundle among its own dependencies", bundle);
    }
  }
  auto again = tilehaven::BundleManifest::FromJson(parsed.value().ToJson(), "written");
  if (!again || !(again.value() == parsed.value())) Broken("manifest round trip", parsed.value().ToJson());
}

void Index(std::string_view text) {
  auto parsed = tilehaven::BundleIndex::FromJson(text, "bundle");
  if (!Checked(parsed)) return;
  auto again = tilehaven::BundleIndex::FromJson(parsed.value().ToJson(), "written");
  if (!again || again.value().ToJson() != parsed.value().ToJson()) Broken("index round trip", parsed.value().ToJson());
}

void AccountAnswer(std::string_view text) {
  auto parsed = CheckVersionModel::FromJson(text);
  if (!Checked(parsed)) return;
  if (parsed.value().WhatTheStartUpLacks().size() > kLongestError) Broken("lacking text", parsed.value().WhatTheStartUpLacks());
}

void Profiles(std::string_view text) {
  auto parsed = OrvoABManager::ProfileConfig::FromJson(text, "profile_setting.json");
  if (!Checked(parsed)) return;
  auto again = OrvoABManager::ProfileConfig::FromJson(parsed.value().ToJson(), "written");
  if (!again || !(again.value() == parsed.value())) Broken("profiles round trip", parsed.value().ToJson());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: Description(text); break;
    case 1: Manifest(text); break;
    case 2: Index(text); break;
    case 3: AccountAnswer(text); break;
    default: Profiles(text); break;
  }
  return 0;
}
