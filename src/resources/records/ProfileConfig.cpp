// ProfileConfig's JSON form: {"profiles": [Profile, ...]}.
#include "resources/records/ProfileConfig.h"

#include <nlohmann/json.hpp>

#include "platform/services/file_system.h"
#include "resources/records/record_json.h"

namespace OrvoABManager {
namespace {

// Loads and saves the list of profiles, with the record_json mapping doing the work for each
// element. File and text input share one parse path, so both report errors alike.
void ReadConfig(const nlohmann::json& object, const tilehaven::json::Location& at, ProfileConfig& config) {
  const nlohmann::json* profiles = tilehaven::json::FindArray(object, "profiles", at);
  if (profiles == nullptr) return;
  tilehaven::json::Location list = at.Key("profiles");
  // Each slot starts as a default Profile, so keys missing from an element keep their defaults.
  config.profiles.resize(profiles->size());
  for (std::size_t i = 0; i < profiles->size(); ++i) record_json::Read((*profiles)[i], list.Index(i), config.profiles[i]);
}

}  // namespace

tilehaven::Result<ProfileConfig> ProfileConfig::FromJson(std::string_view text, std::string_view sourceName) {
  return record_json::ParseRecord<ProfileConfig>(text, sourceName, &ReadConfig);
}

tilehaven::Result<ProfileConfig> ProfileConfig::FromFile(const std::filesystem::path& path) {
  tilehaven::Result<std::string> text = tilehaven::ReadFileBytes(path);
  if (!text) return tilehaven::Result<ProfileConfig>::Failure(text.error());
  // The path serves as the source name, so a parse error tells which file was bad.
  return FromJson(text.value(), path.string());
}

std::string ProfileConfig::ToJson() const {
  // Starting from array() makes an empty list print as [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Profile& profile : profiles) list.push_back(record_json::Write(profile));
  nlohmann::ordered_json root;
  root["profiles"] = std::move(list);
  return record_json::Dump(root);
}

}  // namespace OrvoABManager
