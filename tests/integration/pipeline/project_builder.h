// Builds resource projects for tests with tilehaven-pack: a source folder written from a table,
// packed into the server layout (and the built-in layout when asked).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "integration/pack/pack_runner.h"
#include "platform/services/file_system.h"
#include "resources/OrvoABTools.h"
#include "resources/records/ProjectBuildInfo.h"

namespace tilehaven::test {

inline const char* const kPlatform = "StandaloneLinux64";

struct ProjectSpec {
  std::string name = "Hall";
  std::string version = "1.0.0";
  // bundle folder -> file name -> content (".txt" files become text assets)
  std::map<std::string, std::map<std::string, std::string>> bundles;
  std::map<std::string, std::vector<std::string>> bundleDependencies;
  std::vector<std::string> dependenceProject;
  std::string suffix = ".ab";
  bool zip = false;
};

// Text of `size` bytes that differs with `seed`, so that versions of one bundle differ.
inline std::string Filler(std::size_t size, int seed) {
  std::string text(size, 'a');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 31 + static_cast<std::size_t>(seed) * 7) % 26);
  return text;
}

inline std::string JsonList(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ",\"" : "\"") + names[i] + "\"";
  return text + "]";
}

// Writes the source under `work`/src-{name}-{version} and packs it into `site` (and `builtin`),
// signed with the private key file `signingKey` when one is given.
inline void BuildProject(const ProjectSpec& spec, const std::filesystem::path& work, const std::filesystem::path& site,
                         const std::filesystem::path& builtin = {}, const std::filesystem::path& signingKey = {}) {
  std::filesystem::path source = work / ("src-" + spec.name + "-" + spec.version);
  std::filesystem::remove_all(source);
  for (const auto& [bundle, files] : spec.bundles) {
    for (const auto& [file, content] : files) {
      std::filesystem::create_directories(source / bundle);
      files::WriteText(source / bundle / file, content);
    }
  }
  std::string project = "{\"dependenceProject\":" + JsonList(spec.dependenceProject) + ",\"bundleDependencies\":{";
  bool first = true;
  for (const auto& [bundle, dependencies] : spec.bundleDependencies) {
    project += (first ? "\"" : ",\"") + bundle + "\":" + JsonList(dependencies);
    first = false;
  }
  project += "},\"update_message\":\"update " + spec.version + "\",\"update_date\":\"2024-05-01\"}";
  files::WriteText(source / "project.json", project);
  std::string arguments = "build --src " + Quote(source.string()) + " --project " + spec.name + " --version " + spec.version +
                          " --platform " + kPlatform + " --out " + Quote(site.string());
  if (!spec.suffix.empty()) arguments += " --suffix " + spec.suffix;
  if (spec.zip) arguments += " --zip";
  if (!builtin.empty()) arguments += " --builtin " + Quote(builtin.string());
  if (!signingKey.empty()) arguments += " --sign " + Quote(signingKey.string());
  PackRun run = RunPack(arguments, work);
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

inline std::filesystem::path ServerProjectFolder(const std::filesystem::path& site, const std::string& project,
                                                 const std::string& version) {
  return site / project / version / kPlatform;
}

inline OrvoABManager::ProjectBuildInfo ReadDescription(const std::filesystem::path& folder) {
  return OrvoABManager::ProjectBuildInfo::FromFile(folder / "project_build_info.json").value();
}

// Empty when every file of the server folder's description is in `local` with its digest (the
// description included); otherwise what is wrong.
inline std::string ProjectMismatch(const std::filesystem::path& local, const std::filesystem::path& server) {
  std::string wrong;
  for (const auto& bundle : ReadDescription(server).bundleInfos) {
    std::filesystem::path file = local / bundle.bundleName;
    if (!std::filesystem::exists(file)) {
      wrong += bundle.bundleName + " missing; ";
    } else if (OrvoABManager::OrvoABTools::md5file(file.string()) != bundle.md5) {
      wrong += bundle.bundleName + " differs; ";
    }
  }
  std::filesystem::path description = local / "project_build_info.json";
  if (!std::filesystem::exists(description) ||
      ReadFileBytes(description).value() != ReadFileBytes(server / "project_build_info.json").value()) {
    wrong += "project_build_info.json differs; ";
  }
  return wrong;
}

// A project of `count` bundles "b0".."b{count-1}" of `size` bytes each; `seed` varies content.
inline ProjectSpec ManyBundles(std::string name, std::string version, int count, std::size_t size, int seed) {
  ProjectSpec spec;
  spec.name = std::move(name);
  spec.version = std::move(version);
  for (int i = 0; i < count; ++i) spec.bundles["b" + std::to_string(i)]["data.txt"] = Filler(size, seed + i);
  return spec;
}

}  // namespace tilehaven::test
