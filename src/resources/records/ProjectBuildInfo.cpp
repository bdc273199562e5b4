// ProjectBuildInfo's JSON form.
#include "resources/records/ProjectBuildInfo.h"

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/services/file_system.h"
#include "platform/util/message_excerpt.h"
#include "resources/records/record_json.h"

namespace OrvoABManager {
namespace {

// Maps the project description between JSON text and the struct, checking it on the way in.
// Reading rejects repeated bundle names, separators in the suffix and negative sequences, and one
// rejected value fails the whole parse, so callers get no half-filled record. Writing applies none
// of these checks.
void ReadInfo(const nlohmann::json& object, const tilehaven::json::Location& at, ProjectBuildInfo& info) {
  namespace json = tilehaven::json;
  json::Read(object, "projectName", at, info.projectName);
  json::Read(object, "displayName", at, info.displayName);
  json::Read(object, "dependenceProject", at, info.dependenceProject);
  if (const nlohmann::json* bundles = json::FindArray(object, "bundleInfos", at)) {
    json::Location list = at.Key("bundleInfos");
    // Sized once, before the loop: the set below holds views into these strings, and a later
    // reallocation would leave them dangling.
    info.bundleInfos.resize(bundles->size());
    // Names compare byte for byte, so "a.ab" and "A.ab" count as two different bundles.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < bundles->size(); ++i) {
      record_json::Read((*bundles)[i], list.Index(i), info.bundleInfos[i]);
      // Two entries for one file cannot both hold: which digest would the file have to match?
      if (!names.insert(info.bundleInfos[i].bundleName).second) {
        list.Index(i).Key("bundleName").Fail("names \"" + tilehaven::MessageExcerpt(info.bundleInfos[i].bundleName) + "\" a second time");
      }
    }
  }
  json::Read(object, "suffix", at, info.suffix);
  // Bundle file names are a name followed by the suffix: a separator in it would point them
  // anywhere on the disk.
  if (info.suffix.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    // The search set's explicit length of 3 makes the NUL character part of it; a plain literal
    // would end there.
    at.Key("suffix").Fail("must not contain a path separator, found \"" + tilehaven::MessageExcerpt(info.suffix) + "\"");
  }
  json::Read(object, "version", at, info.version);
  json::Read(object, "update_message", at, info.update_message);
  json::Read(object, "update_date", at, info.update_date);
  json::Read(object, "sequence", at, info.sequence);
  // A missing key leaves 0, which passes; -1 is refused.
  if (info.sequence < 0) at.Key("sequence").Fail("must not be negative, found " + std::to_string(info.sequence));
}

}  // namespace

tilehaven::Result<ProjectBuildInfo> ProjectBuildInfo::FromJson(std::string_view text, std::string_view sourceName) {
  return record_json::ParseRecord<ProjectBuildInfo>(text, sourceName, &ReadInfo);
}

tilehaven::Result<ProjectBuildInfo> ProjectBuildInfo::FromFile(const std::filesystem::path& path) {
  tilehaven::Result<std::string> text = tilehaven::ReadFileBytes(path);
  if (!text) return tilehaven::Result<ProjectBuildInfo>::Failure(text.error());
  // Parse errors carry the path as their source name.
  return FromJson(text.value(), path.string());
}

std::string ProjectBuildInfo::ToJson() const {
  // An explicit array prints as [] when there are no bundles; a default value would print null.
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  for (const BundleInfo& bundle : bundleInfos) bundles.push_back(record_json::Write(bundle));
  // ordered_json keeps insertion order, so the assignments below fix the key order in the output.
  nlohmann::ordered_json root;
  root["projectName"] = projectName;
  root["displayName"] = displayName;
  root["dependenceProject"] = dependenceProject;
  root["bundleInfos"] = std::move(bundles);
  root["suffix"] = suffix;
  root["version"] = version;
  root["update_message"] = update_message;
  root["update_date"] = update_date;
  // Leaving out 0 loses nothing, since reading a description without the key gives 0 again.
  if (sequence != 0) root["sequence"] = sequence;
  return record_json::Dump(root);
}

}  // namespace OrvoABManager
