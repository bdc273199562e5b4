// Read access to the entries of a zip archive, kept open until the reader dies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/util/result.h"

struct zip_file;

namespace tilehaven {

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
  std::uint64_t entrySize(std::size_t index) const;

  // The whole uncompressed content of an entry; fails on a damaged entry (CRC, inflate).
  Result<std::string> Read(std::size_t index) const;
  // Streams an entry to `sink` in chunks; fails as Read does.
  Status ReadChunks(std::size_t index, const std::function<void(std::string_view chunk)>& sink) const;

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  // Opens the entry, runs `body` on it and closes it; failures name the entry and the archive.
  Status Stream(std::size_t index, const std::function<Status(zip_file*)>& body) const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
