// ProfileConfig: the root of "profile_setting.json", the profiles in file order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/result.h"
#include "resources/records/Profile.h"

namespace OrvoABManager {

struct ProfileConfig {
  std::vector<Profile> profiles;

  // As Profile::FromJson; a missing "profiles" key gives an empty list. Whether a "Default"
  // profile exists is for initialisation to decide.
  static tilehaven::Result<ProfileConfig> FromJson(std::string_view text, std::string_view sourceName);
  // Reads and parses a file; a missing or unreadable file fails with its path.
  static tilehaven::Result<ProfileConfig> FromFile(const std::filesystem::path& path);
  std::string ToJson() const;

  bool operator==(const ProfileConfig&) const = default;
};

}  // namespace OrvoABManager
