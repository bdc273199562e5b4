// Zip extraction with an entry-name check before anything touches the disk.
#include "platform/zip/zip_extractor.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/util/path_safety.h"
#include "platform/zip/zip_error.h"
#include "platform/zip/zip_reader.h"

namespace tilehaven {
namespace {

void WriteEntry(const ZipReader& reader, std::size_t index, const std::filesystem::path& destination) {
  std::filesystem::create_directories(destination.parent_path());
  // Remove first: writing through an existing symbolic link would leave the target directory.
  std::error_code ignored;
  std::filesystem::remove(destination, ignored);
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) throw ZipError("cannot create " + destination.string() + ": " + std::strerror(errno));
  Status status =
      reader.ReadChunks(index, [&](std::string_view chunk) { out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())); });
  if (!status) throw ZipError(status.error());
  out.close();
  if (!out) throw ZipError("cannot write " + destination.string());
}

}  // namespace

ZipExtraction ExtractZipArchive(const std::filesystem::path& archive, const std::filesystem::path& target) {
  Result<ZipReader> opened = ZipReader::Open(archive);
  if (!opened) throw ZipError(opened.error());
  const ZipReader& reader = opened.value();
  std::filesystem::create_directories(target);
  ZipExtraction extraction;
  for (std::size_t i = 0; i < reader.entryCount(); ++i) {
    const std::string& name = reader.entryName(i);
    if (!name.empty() && name.back() == '/') continue;  // a directory entry
    if (!IsSafeRelativePath(name)) {
      extraction.rejected.push_back(name);
      continue;
    }
    WriteEntry(reader, i, target / name);
    extraction.written.push_back(name);
  }
  return extraction;
}

}  // namespace tilehaven
