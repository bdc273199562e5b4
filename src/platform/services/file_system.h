// Whole-file reads and writes, atomic replacement and small directory helpers.
//
// Every failure throws FileError: a std::system_error whose text names what failed, the path
// and the operating system's message ("cannot read file \"/a/b\": No such file or directory"),
// and whose code() is the OS error, so callers can tell a missing file from a broken disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/util/result.h"

namespace tilehaven::files {

class FileError : public std::system_error {
 public:
  // `action` is the failed step in words, e.g. "cannot read file".
  FileError(std::string_view action, const std::filesystem::path& path, std::error_code code);

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
// The file's bytes as text; a leading UTF-8 byte-order mark is dropped, nothing else is checked.
std::string ReadText(const std::filesystem::path& path);

// Creates or truncates the file; the folder must exist. No byte-order mark is written.
void WriteText(const std::filesystem::path& path, std::string_view text);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Replaces the file so that a crash at any moment leaves either the old or the new content:
// writes a uniquely named temporary file in the same folder, flushes it to the device, renames
// it over the target and flushes the folder. The new file keeps the old one's permissions.
// A crash may leave a "<name>.tmp.<pid>.<n>" file behind; it is never read, and each writer
// uses its own, so two processes saving the same file cannot tear each other's content.
void WriteAtomically(const std::filesystem::path& path, std::string_view text);
void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates a file that must not exist yet (a symbolic link in its place counts as existing), with
// `permissions` from the moment it exists (less the umask): a secret written this way is never
// readable by others, not even briefly. The content is flushed to the device; if writing fails,
// the file is removed again. An existing file fails with the code EEXIST.
void CreateNewFile(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms permissions);

// Creates the folder and its missing parents; an existing folder is fine, a file in the way is not.
void EnsureDirectory(const std::filesystem::path& path);

std::uintmax_t FileLength(const std::filesystem::path& path);

// Returns whether a file was deleted. Refuses folders: this is not a recursive remove.
bool DeleteFileIfExists(const std::filesystem::path& path);

// Regular files directly inside the folder (not in subfolders), sorted by name.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder);

}  // namespace tilehaven::files

namespace tilehaven {

// The file's bytes as a value: fails with the FileError's text instead of throwing.
Result<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace tilehaven
