// Signature check of a project description: what a signed update costs on top of the download.
//
// Target: one check of a typical 20 KiB description (about 150 bundle entries) well under 1 ms.
// The check is what the update pipeline runs: parse the .sig text, then verify Ed25519.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/util/signature.h"
#include "resources/ResourceSignature.h"
#include "resources/records/ProjectBuildInfo.h"

namespace {

using namespace tilehaven;

std::string TypicalDescription() {
  OrvoABManager::ProjectBuildInfo info;
  info.projectName = "Hall";
  info.version = "1.0.2";
  info.suffix = ".ab";
  while (info.ToJson().size() < 20 * 1024) {
    std::size_t i = info.bundleInfos.size();
    info.bundleInfos.emplace_back("hall_bundle_" + std::to_string(i) + ".ab", 100000 + static_cast<std::int64_t>(i),
                                  "0123456789abcdef0123456789abcdef");
  }
  return info.ToJson();
}

void VerifyDescription(benchmark::State& state) {
  SigningKey key = SigningKey::Generate();
  PublicKey publicKey = key.publicKey();
  std::string description = TypicalDescription();
  std::string signatureFile = SignatureFileText(key.Sign(description));
  for (auto _ : state) {
    Status status = OrvoABManager::ResourceSignature::VerifyDescription(publicKey, description, signatureFile, "bench");
    if (!status) state.SkipWithError(status.error().c_str());
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * description.size()));
  state.counters["description_bytes"] = static_cast<double>(description.size());
}
BENCHMARK(VerifyDescription)->Unit(benchmark::kMicrosecond);

// For comparison: what the packer spends per signed description.
void SignDescription(benchmark::State& state) {
  SigningKey key = SigningKey::Generate();
  std::string description = TypicalDescription();
  for (auto _ : state) benchmark::DoNotOptimize(key.Sign(description));
}
BENCHMARK(SignDescription)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
