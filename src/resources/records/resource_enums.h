// The enumerations of the resource manager, stored and serialised as 32-bit signed integers.
#pragma once

#include <cstdint>
#include <string>

namespace OrvoABManager {

// The verdict of an update check for one project.
enum class UpdateType : std::int32_t {
  Update = 0,
  Download = 1,
  DownloadZip = 2,
  ExtractLocal = 3,
  ExtractLocalZip = 4,  // declared for a built-in archive; nothing produces it
  DontNeedUpdate = 5,
  Error = 6,
};

enum class UpdateMode : std::int32_t { UPDATE = 0, LOCAL = 1 };

// Carried in profiles, never consulted: every load goes through bundles.
enum class LoadMode : std::int32_t { AssetBundle = 0, Assets = 1 };

// The member's name ("DontNeedUpdate", "LOCAL", "Assets"); a value without a name gives its number.
std::string ToString(UpdateType value);
std::string ToString(UpdateMode value);
std::string ToString(LoadMode value);

}  // namespace OrvoABManager
