// The most bytes the shell takes from its servers for answers whose length nothing announces.
//
// Bundles and archives stop at the length their description or probe gives; these bound the
// rest, so that a broken or hostile server cannot fill memory or the disk with them. The app's
// settings ("max_description_bytes", "max_version_file_bytes", "max_account_answer_bytes") set
// them for a run; the process reset restores the defaults.
#pragma once

#include <cstdint>

namespace OrvoABManager {

struct AnswerLimits {
  // project_build_info.json and its signature, and any other file GetFileFromServer fetches.
  std::uint64_t descriptionBytes = 16 * 1024 * 1024;
  // A project's version.txt on the download server.
  std::uint64_t versionFileBytes = 4096;
  // The account server's answer to the app version check.
  std::uint64_t accountAnswerBytes = 1024 * 1024;

  static const AnswerLimits& Current();
  static void Set(AnswerLimits limits);
};

}  // namespace OrvoABManager
