// Profile: one entry of the profile settings (download URL and update mode of a project).
#pragma once

#include <string>
#include <string_view>

#include "platform/util/result.h"
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

struct Profile {
  std::string name = "Default";
  std::string url;  // base URL of the download server, without a trailing "/"
  UpdateMode updateModel = UpdateMode::LOCAL;
  LoadMode loadMode = LoadMode::Assets;
  bool useDefaultGetProjectVersion = true;
  std::string ProjectName;  // empty on the "Default" profile; compared case-sensitively
  std::string GroupName = "Default";

  Profile() = default;
  explicit Profile(std::string profileName) : name(std::move(profileName)) {}

  // Keys are the field names; missing keys keep the defaults above, unknown keys are ignored,
  // a value of the wrong type fails with a message naming the key and `sourceName`.
  static tilehaven::Result<Profile> FromJson(std::string_view text, std::string_view sourceName);
  std::string ToJson() const;

  bool operator==(const Profile&) const = default;
};

}  // namespace OrvoABManager
