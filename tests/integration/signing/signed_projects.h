// Signed resource projects for tests: key pairs from `tilehaven-pack keygen`, projects packed and
// signed with `tilehaven-pack build --sign`. Keys live in the test's temporary folder only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/pack/pack_runner.h"
#include "integration/pipeline/project_builder.h"
#include "platform/util/signature.h"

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
  BuildProject(spec, work, site, builtin, key);
}

}  // namespace tilehaven::test
