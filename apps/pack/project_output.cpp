// Writing bundles, the manifest bundle, the description, the archive and the version file.
#include "project_output.h"

#include <filesystem>
#include <vector>

#include "platform/file_system.h"
#include "platform/zip/zip_writer.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "staged_directory.h"

namespace tilehaven::pack {
namespace fs = std::filesystem;

namespace {

using OrvoABManager::OrvoABConst;

// Writes the bundle files and returns the description with their sizes and digests, in the
// order: bundles by file name, then the manifest bundle.
OrvoABManager::ProjectBuildInfo WriteBundles(const ProjectPlan& plan, const fs::path& folder) {
  OrvoABManager::ProjectBuildInfo info = plan.description;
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
  tilehaven::files::WriteAtomically(folder / OrvoABConst::project_build_info, info.ToJson());
  return info;
}

// The flat archive an archive update unpacks: every listed file and the description.
void WriteArchive(const OrvoABManager::ProjectBuildInfo& info, const fs::path& folder, const std::string& project) {
  std::vector<std::string> names;
  for (const auto& bundle : info.bundleInfos) names.push_back(bundle.bundleName);
  names.push_back(OrvoABConst::project_build_info);
  std::vector<std::string> contents;
  contents.reserve(names.size());
  std::vector<ZipWriteEntry> entries;
  for (const std::string& name : names) {
    Result<std::string> bytes = ReadFileBytes(folder / name);
    if (!bytes) throw std::runtime_error(bytes.error());
    contents.push_back(std::move(bytes).value());
  }
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], contents[i], ZipMethod::Deflate});
  WriteZipArchive(folder / (project + ".zip"), entries);
}

}  // namespace

BuildSummary WriteProject(const BuildOptions& options, const ProjectPlan& plan) {
  StagedDirectory server(options.out / options.project / options.version / options.platform);
  OrvoABManager::ProjectBuildInfo info = WriteBundles(plan, server.path());
  if (options.zip) WriteArchive(info, server.path(), options.project);

  std::optional<StagedDirectory> builtin;
  if (options.builtin) {
    builtin.emplace(*options.builtin / options.project / options.platform);
    WriteBundles(plan, builtin->path());
  }

  fs::path versionFolder = options.out / "versions" / options.project;
  std::vector<fs::path> createdVersionFolders = CreateDirectories(versionFolder);
  try {
    server.Commit();
    if (builtin) builtin->Commit();
    tilehaven::files::WriteAtomically(versionFolder / OrvoABConst::project_version, options.version);
  } catch (...) {
    RemoveEmptyDirectories(createdVersionFolders);
    throw;
  }

  BuildSummary summary;
  summary.bundleCount = plan.bundles.size();
  for (const auto& bundle : info.bundleInfos) summary.totalBytes += bundle.bundleSize;
  return summary;
}

}  // namespace tilehaven::pack
