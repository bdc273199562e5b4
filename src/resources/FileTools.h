// FileTools: directory helpers (copy with exclusions, size, delete) and the frame-stepped file copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OrvoABManager {

class CopyFileRequest;

class FileTools {
 public:
  // Called with the bare file name and the fraction (i + 1) / n of the listed files.
  using CopyProgress = std::function<void(const std::string& fileName, float fraction)>;

  // Copies every file below `source` into `destination`, keeping the tree and overwriting
  // existing files; files whose extension (with its dot) is in `excludedExtensions` are skipped
  // but still count in the fractions. Files are taken in byte order of their relative paths.
  // Creates `destination` first; returns false (and logs) when `source` does not exist.
  // File-system failures while copying throw std::filesystem::filesystem_error.
  static bool CopyDirectory(const std::string& source, const std::string& destination, const CopyProgress& progress = {},
                            const std::vector<std::string>& excludedExtensions = {});

  // The frame-stepped copy of one file, read through a web request (the built-in data is only
  // readable that way on the phone), shared under "copy:{source}{destination}".
  static std::shared_ptr<CopyFileRequest> Copy(const std::string& source, const std::string& des);

  // Sum of the lengths of all files below `directory`; 0 when it does not exist.
  static std::int64_t GetDirectorySize(const std::string& directory);
  // Deletes `directory` and everything below it; nothing when it does not exist.
  static void DeleteDirectory(const std::string& directory);

  // The extension as the copy compares it: from the last '.' of the file name on, or "" when
  // there is none or the name ends with '.'.
  static std::string Extension(const std::string& fileName);
};

}  // namespace OrvoABManager
