// Names of the resource manager's enumeration members, as messages and Lua show them.
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

// Turns enumeration values into text for display. The switches have no default case, so a value
// outside the named members reaches the return after the switch and prints as its number.
std::string ToString(UpdateType value) {
  switch (value) {
    case UpdateType::Update: return "Update";
    case UpdateType::Download: return "Download";
    case UpdateType::DownloadZip: return "DownloadZip";
    case UpdateType::ExtractLocal: return "ExtractLocal";
    case UpdateType::ExtractLocalZip: return "ExtractLocalZip";
    case UpdateType::DontNeedUpdate: return "DontNeedUpdate";
    case UpdateType::Error: return "Error";
  }
  // For example, 7 has no case here and gives "7".
  return std::to_string(static_cast<std::int32_t>(value));
}

std::string ToString(UpdateMode value) {
  switch (value) {
    case UpdateMode::UPDATE: return "UPDATE";
    case UpdateMode::LOCAL: return "LOCAL";
  }
  // Reachable from data: reading a profile keeps any 32-bit updateModel, so a stored 2 prints as
  // "2".
  return std::to_string(static_cast<std::int32_t>(value));
}

std::string ToString(LoadMode value) {
  switch (value) {
    case LoadMode::AssetBundle: return "AssetBundle";
    case LoadMode::Assets: return "Assets";
  }
  return std::to_string(static_cast<std::int32_t>(value));
}

}  // namespace OrvoABManager
