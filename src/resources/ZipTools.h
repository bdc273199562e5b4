// ZipTools: unpacking and packing of flat project archives ("{P}.zip").
//
// A thin layer over src/platform/zip/, with the messages of the resource manager. Unpacking never
// writes outside the target directory: an entry whose name is absolute or steps out of it (a ".."
// component, a backslash, a drive form) is skipped and logged as a warning.
#pragma once

#include <string>

namespace OrvoABManager {

class ZipTools {
 public:
  // Streams every file entry below `targetDirectory`, replacing existing files; directory entries
  // are skipped. False (and the error "Cannot find file '{0}'") when the archive is missing.
  // A damaged archive, an entry holding more than its declared size or a failing write throws
  // tilehaven::ZipError; files written so far stay. The pipeline's installs use archive_install.h.
  static bool UnZipFile(const std::string& zipFilePath, const std::string& targetDirectory);

  // Packs the files directly in `filesPath` (not its folders) into a new archive, each entry
  // named by the bare file name, stamped with the current local time, deflated at level 9.
  // False, with the error logged, when the folder is missing or empty or writing fails.
  static bool CreateZipFile(const std::string& filesPath, const std::string& zipFilePath);
};

}  // namespace OrvoABManager
