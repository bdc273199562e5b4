// Writes zip archives deterministically: same entries, same bytes.
//
// Entries are written in the order given, each with a fixed timestamp, fixed Unix attributes
// (a regular file, rw-r--r--) and a fixed method, so that builds of bundles and project
// archives are reproducible. Deflate always uses level 9.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tilehaven {

enum class ZipMethod { Store, Deflate };

struct ZipWriteEntry {
  std::string name;        // a safe relative path (see IsSafeRelativePath)
  std::string_view bytes;  // must stay valid until WriteZipArchive returns
  ZipMethod method = ZipMethod::Deflate;
};

// MS-DOS date and time fields as stored in the archive; the default is 1980-01-01 00:00:00,
// the earliest time the format can hold.
struct ZipTimestamp {
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = (1 << 5) | 1;
};

// Writes a new archive at `target`, replacing any file there. libzip writes into a temporary
// file beside the target and renames it, so a failed write leaves no partial archive.
// Throws std::invalid_argument for an unsafe or repeated entry name (misuse) and ZipError
// when the archive cannot be written.
void WriteZipArchive(const std::filesystem::path& target, std::span<const ZipWriteEntry> entries, ZipTimestamp timestamp = {});

}  // namespace tilehaven
