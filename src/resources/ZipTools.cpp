// Project archives: unpack and pack.
#include "resources/ZipTools.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "platform/util/local_time.h"
#include "platform/zip/zip_extractor.h"
#include "platform/zip/zip_writer.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::ConsoleLog;
using tilehaven::Format;

namespace {

// MS-DOS date and time of now; the format starts in 1980.
tilehaven::ZipTimestamp NowStamp() {
  tilehaven::LocalDateTime now = tilehaven::LocalNow();
  // An earlier year would make the year field negative, so the default stamp is used instead.
  if (now.year < 1980) return {};
  tilehaven::ZipTimestamp stamp;
  // Hours start at bit 11, minutes at bit 5, and seconds are stored halved: 13:45:31 gives 26624 +
  // 1440 + 15 = 28079, which reads back as 13:45:30.
  stamp.dosTime = static_cast<std::uint16_t>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
  // Year 44 after 1980, month 3, day 9 gives 22528 + 96 + 9 = 22633.
  stamp.dosDate = static_cast<std::uint16_t>(((now.year - 1980) << 9) | (now.month << 5) | now.day);
  return stamp;
}

}  // namespace

bool ZipTools::UnZipFile(const std::string& zipFilePath, const std::string& targetDirectory) {
  std::error_code status;
  if (!fs::is_regular_file(zipFilePath, status)) {
    ConsoleLog::Error(Format("Cannot find file '{0}'", zipFilePath));
    return false;
  }
  tilehaven::ZipExtraction extraction = tilehaven::ExtractZipArchive(zipFilePath, targetDirectory);
  for (const std::string& rejected : extraction.rejected) {
    ConsoleLog::Warning(Format("{0}: the entry \"{1}\" would be written outside {2}; skipped", zipFilePath, rejected, targetDirectory));
  }
  // Skipped entries do not change the result. Exceptions from the extraction pass to the caller,
  // unlike in CreateZipFile.
  return true;
}

bool ZipTools::CreateZipFile(const std::string& filesPath, const std::string& zipFilePath) {
  std::error_code status;
  if (!fs::is_directory(filesPath, status)) {
    ConsoleLog::Error(Format("Cannot find directory '{0}'", filesPath));
    return false;
  }
  try {
    // The old archive goes before the listing, so one lying inside `filesPath` is not packed into
    // its successor. It is therefore gone even when packing then fails.
    tilehaven::files::DeleteFileIfExists(zipFilePath);
    std::vector<fs::path> files = tilehaven::files::ListFiles(filesPath);
    if (files.empty()) {
      ConsoleLog::Error("file path is empty!");
      return false;
    }
    // The writer takes the entries' bytes whole; project archives are written by the packer,
    // so this serves tools and tests with folders of modest size.
    std::vector<std::string> contents;
    // The entries are built from contents.back(); with the room reserved, push_back never moves
    // the strings, so a view of one stays valid until the archive is written.
    contents.reserve(files.size());
    std::vector<tilehaven::ZipWriteEntry> entries;
    for (const fs::path& file : files) {
      tilehaven::Result<std::string> bytes = tilehaven::ReadFileBytes(file);
      // The handler below turns this into a logged error and false, so one unreadable file stops
      // the whole archive.
      if (!bytes) throw std::runtime_error(bytes.error());
      contents.push_back(std::move(bytes).value());
      entries.push_back({file.filename().string(), contents.back(), tilehaven::ZipMethod::Deflate});
    }
    tilehaven::WriteZipArchive(zipFilePath, entries, NowStamp());
    return true;
  } catch (const std::exception& error) {
    ConsoleLog::Error(Format("Exception during processing {0}", error.what()));
    return false;
  }
}

}  // namespace OrvoABManager
