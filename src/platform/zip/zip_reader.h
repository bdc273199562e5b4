// Read access to the entries of a zip archive, kept open until the reader dies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/util/result.h"

struct zip_file;

namespace tilehaven {

// One entry opened for reading in steps; the ZipReader it came from must outlive it.
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&& other) noexcept;
  ZipEntryStream& operator=(ZipEntryStream&&) = delete;
  ~ZipEntryStream();

  // Up to `buffer.size()` bytes; 0 at the end of the entry, once its CRC has been checked.
  // Failures name the entry and the archive.
  Result<std::size_t> Read(std::span<char> buffer);

 private:
  friend class ZipReader;
  ZipEntryStream(zip_file* file, std::string where);
  Status Close();
  zip_file* file_;
  std::string where_;  // "\"name\" from archive"
};

class ZipReader {
 public:
  // Fails with a message naming the path: a missing file, or a file that is not a zip archive.
  static Result<ZipReader> Open(const std::filesystem::path& path);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  const std::filesystem::path& path() const;
  std::size_t entryCount() const;
  // Entry names as stored (UTF-8), in archive order.
  const std::string& entryName(std::size_t index) const;
  std::optional<std::size_t> Find(std::string_view name) const;
  // The uncompressed size the archive's directory declares: a claim, not a fact.
  std::uint64_t entrySize(std::size_t index) const;

  Result<ZipEntryStream> OpenEntry(std::size_t index) const;

  // The whole uncompressed content of an entry; fails on a damaged entry (CRC, inflate) and on
  // content longer than `maxBytes`. Memory follows the bytes actually read, never the declared size.
  Result<std::string> Read(std::size_t index, std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) const;
  // Streams an entry to `sink` in chunks; fails as Read does.
  Status ReadChunks(std::size_t index, const std::function<void(std::string_view chunk)>& sink) const;

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  // The most an entry's content can be: its declared size, bounded by what deflate can make of
  // the bytes the archive holds.
  std::uint64_t PlausibleSize(std::size_t index) const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
