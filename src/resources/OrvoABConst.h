// Constants of the resource manager: its version and the fixed file names it reads and writes.
#pragma once

namespace OrvoABManager {

struct OrvoABConst {
  static constexpr const char* version = "1.6.1";
  static constexpr const char* profile_setting = "profile_setting.json";
  static constexpr const char* project_build_info = "project_build_info.json";
  static constexpr const char* project_version = "version.txt";
};

}  // namespace OrvoABManager
