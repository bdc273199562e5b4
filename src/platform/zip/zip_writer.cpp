// Deterministic zip writing with libzip.
#include "platform/zip/zip_writer.h"

#include <zip.h>

#include <set>
#include <stdexcept>

#include "platform/util/path_safety.h"
#include "platform/zip/zip_error.h"

namespace tilehaven {
namespace {

// For Unix entries the file mode sits in the upper 16 bits of the external attributes: octal
// 0100644 is 0x81A4, giving 0x81A40000.
constexpr zip_uint32_t kRegularFileAttributes = (0100644u) << 16;

std::string ArchiveError(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// Runs before the archive is opened, so misuse throws with the target untouched.
void CheckEntries(std::span<const ZipWriteEntry> entries, const std::filesystem::path& target) {
  // libzip writes no file at all for an empty archive; callers expect one to exist.
  if (entries.empty()) throw std::invalid_argument("a zip archive needs at least one entry: " + target.string());
  // Views into the entries' own names, which outlive this set.
  std::set<std::string_view> names;
  for (const ZipWriteEntry& entry : entries) {
    if (!IsSafeRelativePath(entry.name)) throw std::invalid_argument("unsafe zip entry name: \"" + entry.name + "\"");
    if (!names.insert(entry.name).second) throw std::invalid_argument("zip entry written twice: \"" + entry.name + "\"");
  }
}

void AddEntry(zip_t* archive, const ZipWriteEntry& entry, ZipTimestamp timestamp, const std::filesystem::path& target) {
  // Always throws, so the code after a failed step is not reached. The archive's error text is
  // read before WriteZipArchive discards the archive.
  auto fail = [&](const char* step) {
    throw ZipError("cannot " + std::string(step) + " \"" + entry.name + "\" in " + target.string() + ": " + ArchiveError(archive));
  };
  // The final 0 leaves the bytes with the caller. libzip does not copy them and reads them only in
  // zip_close, hence the lifetime rule on ZipWriteEntry::bytes.
  zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
  if (source == nullptr) fail("prepare");
  zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add owns the source only on success; after a failure it must be freed here.
    zip_source_free(source);
    fail("add");
  }
  auto at = static_cast<zip_uint64_t>(index);
  zip_int32_t method = entry.method == ZipMethod::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
  if (zip_set_file_compression(archive, at, method, entry.method == ZipMethod::Deflate ? 9 : 0) != 0) fail("set the method of");
  if (zip_file_set_dostime(archive, at, timestamp.dosTime, timestamp.dosDate, 0) != 0) fail("stamp");
  if (zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFileAttributes) != 0) fail("set attributes of");
}

}  // namespace

void WriteZipArchive(const std::filesystem::path& target, std::span<const ZipWriteEntry> entries, ZipTimestamp timestamp) {
  CheckEntries(entries, target);
  int code = 0;
  // ZIP_TRUNCATE ignores the content of an existing archive, but the file on disk is not replaced
  // before zip_close.
  zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError("cannot create " + target.string() + ": " + text);
  }
  try {
    for (const ZipWriteEntry& entry : entries) AddEntry(archive, entry, timestamp, target);
  } catch (...) {
    // Drops the pending entries without writing, so an existing target stays as it was.
    zip_discard(archive);
    throw;
  }
  // Compression and writing happen here. On failure the archive stays open, so its error is read
  // first and then it is discarded.
  if (zip_close(archive) != 0) {
    std::string text = ArchiveError(archive);
    zip_discard(archive);
    throw ZipError("cannot write " + target.string() + ": " + text);
  }
}

}  // namespace tilehaven
