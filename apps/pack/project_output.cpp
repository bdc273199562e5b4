// Writing bundles, the manifest bundle, the description, the archive and the version file.
#include "project_output.h"

#include <filesystem>
#include <vector>

#include "platform/services/file_system.h"
#include "platform/zip/zip_writer.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "staged_directory.h"

namespace tilehaven::pack {
namespace fs = std::filesystem;

namespace {

using OrvoABManager::OrvoABConst;
using OrvoABManager::ResourceSignature;

// The description, and with a key its detached signature over exactly the bytes written.
void WriteDescription(const OrvoABManager::ProjectBuildInfo& info, const fs::path& folder, const ProjectPlan& plan) {
  // Serialised once, so the bytes on disk and the bytes signed below are the same string.
  std::string json = info.ToJson();
  tilehaven::files::WriteAtomically(folder / OrvoABConst::project_build_info, json);
  if (plan.signingKey) {
    tilehaven::files::WriteAtomically(folder / ResourceSignature::description_signature, SignatureFileText(plan.signingKey->Sign(json)));
  }
}

// Writes the bundle files and returns the description with their sizes and digests, in the
// order: bundles by file name, then the manifest bundle.
OrvoABManager::ProjectBuildInfo WriteBundles(const ProjectPlan& plan, const fs::path& folder) {
  // Works on a copy: the plan is const and serves both layouts, and each call must start from a
  // description without bundle entries.
  OrvoABManager::ProjectBuildInfo info = plan.description;
  // Measures the file on disk and not the data in memory, so it may be called only after the file
  // has been written.
  auto record = [&](const std::string& fileName) {
    fs::path file = folder / fileName;
    info.bundleInfos.emplace_back(fileName, static_cast<std::int64_t>(fs::file_size(file)),
                                  OrvoABManager::OrvoABTools::md5file(file.string()));
  };
  for (const PlannedBundle& bundle : plan.bundles) {
    bundle.writer.Write(folder / bundle.fileName);
    record(bundle.fileName);
  }
  plan.manifest.Write(folder / plan.manifestFileName);
  record(plan.manifestFileName);
  // The description comes last because it carries the size and digest of every bundle file, the
  // manifest bundle included.
  WriteDescription(info, folder, plan);
  return info;
}

// The flat archive an archive update unpacks: every listed file, the description and its signature.
void WriteArchive(const OrvoABManager::ProjectBuildInfo& info, const fs::path& folder, const std::string& project, bool isSigned) {
  std::vector<std::string> names;
  for (const auto& bundle : info.bundleInfos) names.push_back(bundle.bundleName);
  names.push_back(OrvoABConst::project_build_info);
  if (isSigned) names.push_back(ResourceSignature::description_signature);
  std::vector<std::string> contents;
  contents.reserve(names.size());
  std::vector<ZipWriteEntry> entries;
  for (const std::string& name : names) {
    Result<std::string> bytes = ReadFileBytes(folder / name);
    // Not an InputError: these are files this run has just written, so a failed read is an output
    // failure with exit code 1.
    if (!bytes) throw std::runtime_error(bytes.error());
    contents.push_back(std::move(bytes).value());
  }
  // A separate loop, run once `contents` is complete, so no string in it moves after an entry has
  // been made from it.
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], contents[i], ZipMethod::Deflate});
  WriteZipArchive(folder / (project + ".zip"), entries);
}

}  // namespace

BuildSummary WriteProject(const BuildOptions& options, const ProjectPlan& plan) {
  StagedDirectory server(options.out / options.project / options.version / options.platform);
  OrvoABManager::ProjectBuildInfo info = WriteBundles(plan, server.path());
  // Follows WriteBundles because the archive is made by reading the staged files back. It goes
  // into the server layout only and is not listed in the description.
  if (options.zip) WriteArchive(info, server.path(), options.project, plan.signingKey.has_value());

  // Declared outside the `if` so that the staging directory lives on until its commit further
  // down.
  std::optional<StagedDirectory> builtin;
  if (options.builtin) {
    builtin.emplace(*options.builtin / options.project / options.platform);
    // The returned description is dropped; the summary is taken from the server layout.
    WriteBundles(plan, builtin->path());
  }

  // Created before the commits, so a failure to make this folder comes while no target has been
  // touched.
  fs::path versionFolder = options.out / "versions" / options.project;
  std::vector<fs::path> createdVersionFolders = CreateDirectories(versionFolder);
  try {
    server.Commit();
    if (builtin) builtin->Commit();
    // Written after both commits, so the version file does not name a build whose files are not
    // yet in place.
    tilehaven::files::WriteAtomically(versionFolder / OrvoABConst::project_version, options.version);
    MakeWorldReadable(versionFolder / OrvoABConst::project_version);
  } catch (...) {
    RemoveEmptyDirectories(createdVersionFolders);
    throw;
  }

  BuildSummary summary;
  // The two figures cover different sets: with two bundles, bundleCount is 2 while totalBytes adds
  // up three sizes, since bundleInfos also lists the manifest bundle.
  summary.bundleCount = plan.bundles.size();
  for (const auto& bundle : info.bundleInfos) summary.totalBytes += bundle.bundleSize;
  if (plan.signingKey) summary.signedBy = plan.signingKey->publicKey().compact();
  return summary;
}

}  // namespace tilehaven::pack
