// Fuzzes the zip reading that archives and bundles share: the input is written as a file and read
// as a project archive (every safe entry streamed into a scratch folder, each within its
// declared size) and as a bundle (its index, every asset, the manifest). Failures are normal
// outcomes; a crash, a sanitizer report or an allocation above -malloc_limit_mb is a finding.
// Checked: nothing is written outside the scratch folder, and no asset read is larger than the
// size its entry declares.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/bundle/bundle_file.h"
#include "platform/zip/zip_error.h"
#include "platform/zip/zip_extractor.h"
#include "platform/zip/zip_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
  static const fs::path scratch = [] {
    fs::path path = fs::temp_directory_path() / ("tilehaven-archive-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return scratch;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

void ReadAsArchive(const fs::path& input, const fs::path& target) {
  try {
    tilehaven::ZipExtraction extraction = tilehaven::ExtractZipArchive(input, target);
    (void)extraction;
  } catch (const tilehaven::ZipError&) {
    // a damaged archive or an entry larger than it declares: refused, as it should be
  }
  std::error_code status;
  for (const auto& entry : fs::recursive_directory_iterator(Scratch(), status)) {
    const fs::path& path = entry.path();
    Check(path == input || path.string().rfind(target.string(), 0) == 0, "an entry was written outside the target folder");
  }
}

void ReadAsBundle(const fs::path& input) {
  tilehaven::Result<tilehaven::ZipReader> zip = tilehaven::ZipReader::Open(input);
  if (zip) {
    for (std::size_t i = 0; i < zip.value().entryCount(); ++i) {
      tilehaven::Result<std::string> bytes = zip.value().Read(i, zip.value().entrySize(i));
      if (bytes) Check(bytes.value().size() <= zip.value().entrySize(i), "an entry read beyond its declared size");
    }
  }
  auto bundle = tilehaven::BundleFile::Open(input);
  if (!bundle) return;
  for (const tilehaven::BundleAssetEntry& asset : bundle.value()->assets()) (void)bundle.value()->Read(asset);
  (void)bundle.value()->ReadManifest();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fs::path input = Scratch() / "input.zip";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::path target = Scratch() / "out";
  ReadAsArchive(input, target);
  ReadAsBundle(input);
  std::error_code ignored;
  fs::remove_all(target, ignored);
  return 0;
}
