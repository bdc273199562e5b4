// Zip extraction with an entry-name check before anything touches the disk.
#include "platform/zip/zip_extractor.h"

#include "platform/util/path_safety.h"
#include "platform/zip/zip_entry_copy.h"
#include "platform/zip/zip_error.h"
#include "platform/zip/zip_reader.h"

namespace tilehaven {
namespace {

// Streams the entry; content beyond the size its directory declares is refused, not trusted.
void WriteEntry(const ZipReader& reader, std::size_t index, const std::filesystem::path& destination) {
  Result<ZipEntryCopy> copy = ZipEntryCopy::Start(reader, index, destination, reader.entrySize(index));
  if (!copy) throw ZipError(copy.error());
  Result<bool> done = copy.value().Continue(ZipEntryCopy::Deadline::max());
  if (!done) throw ZipError(done.error());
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
