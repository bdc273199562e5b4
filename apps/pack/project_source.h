// A project source folder read into memory: bundles with their assets, and project.json.
//
// Layout: one sub-folder per bundle; every file below a bundle folder (at any depth) is one
// asset, its kind and name taken from the file name (see docs/cli.md). Names starting with '.'
// are skipped. project.json beside the bundle folders is optional.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bundle/asset_kind.h"

namespace tilehaven::pack {

struct SourceAsset {
  AssetKind kind = AssetKind::TextAsset;
  std::string name;
  std::string extension;  // as in the file name, e.g. ".lua" or ".scene.json"
  std::filesystem::path file;
  std::string bytes;
};

struct SourceBundle {
  std::string name;  // the folder name
  std::vector<SourceAsset> assets;
};

// project.json, mapped onto the description's fields.
struct ProjectDescription {
  std::string displayName;
  std::vector<std::string> dependenceProject;
  std::map<std::string, std::vector<std::string>> bundleDependencies;  // bundle -> bundles, listed order
  std::string update_message;
  std::string update_date;
};

struct ProjectSource {
  std::vector<SourceBundle> bundles;  // in byte order of the folder names
  ProjectDescription description;
};

// Reads the whole source. Throws InputError naming the offending path or key: a missing
// folder, a file outside the bundle folders, an unsafe or dotted bundle name, an unknown file
// kind, an asset name used twice for one kind, a template or scene of the wrong shape (a
// reference to a node outside the tree, a LuaBehaviour's fields not in their form), a bad
// project.json.
ProjectSource ReadProjectSource(const std::filesystem::path& folder);

// The kind and name a file becomes; throws InputError for a file the packer does not know.
SourceAsset ClassifyAssetFile(const std::filesystem::path& file);

}  // namespace tilehaven::pack
