// Unpacks a zip archive into a directory, writing nothing outside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tilehaven {

struct ZipExtraction {
  std::vector<std::string> written;   // entry names written, in archive order
  std::vector<std::string> rejected;  // entry names refused: absolute, "..", backslashes, drive forms
};

// Creates `target` if missing and streams every file entry below it, replacing existing files;
// an entry holding more than the size its directory declares fails.
// Directory entries are skipped; an entry whose name is not a safe relative path is rejected
// and written nowhere. Throws ZipError when the archive cannot be opened or an entry cannot be
// read or written; files written up to then stay.
ZipExtraction ExtractZipArchive(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace tilehaven
