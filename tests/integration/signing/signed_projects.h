// Signed resource projects for tests: key pairs from `tilehaven-pack keygen`, projects packed and
// signed with `tilehaven-pack build --sign`. Keys live in the test's temporary folder only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/pack/pack_runner.h"
#include "integration/pipeline/project_builder.h"
#include "platform/signature.h"

namespace tilehaven::test {

struct KeyPair {
  std::filesystem::path privateKey;
  std::string compactPublicKey;  // as app.json's resource_public_key
};

inline KeyPair GenerateKeyPair(const std::filesystem::path& folder) {
  PackRun run = RunPack("keygen --out " + Quote(folder.string()), folder.parent_path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return {folder / "resource_signing_key.pem", PublicKey::ReadPemFile(folder / "resource_signing_key.pub").value().compact()};
}

// As BuildProject, signed with `key` (none: unsigned).
inline void BuildSignedProject(const ProjectSpec& spec, const std::filesystem::path& work, const std::filesystem::path& site,
                               const std::filesystem::path& key, const std::filesystem::path& builtin = {}) {
  std::filesystem::path source = work / ("src-" + spec.name + "-" + spec.version);
  std::filesystem::remove_all(source);
  for (const auto& [bundle, files] : spec.bundles) {
    for (const auto& [file, content] : files) {
      std::filesystem::create_directories(source / bundle);
      files::WriteText(source / bundle / file, content);
    }
  }
  files::WriteText(source / "project.json", "{\"update_message\":\"update " + spec.version + "\"}");
  std::string arguments = "build --src " + Quote(source.string()) + " --project " + spec.name + " --version " + spec.version +
                          " --platform " + kPlatform + " --out " + Quote(site.string()) + " --suffix " + spec.suffix;
  if (spec.zip) arguments += " --zip";
  if (!builtin.empty()) arguments += " --builtin " + Quote(builtin.string());
  if (!key.empty()) arguments += " --sign " + Quote(key.string());
  PackRun run = RunPack(arguments, work);
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace tilehaven::test
