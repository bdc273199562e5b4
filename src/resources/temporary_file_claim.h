// What a download's ".tempFile" belongs to: recorded on the file itself (the extended attribute
// "user.tilehaven.owner"), or where the file system keeps none, in a sidecar
// "<localfile>.tempFile.expected" beside it.
//
// A temporary file is continued by range requests, so it must only ever hold a prefix of the file
// it was started for. A temporary file left by a download of another description (the same name
// in an older version, or republished with other content) would otherwise be appended to, or
// taken as complete, and only the digest check of a later round would notice. So a download
// records what it expects with its temporary file: the URL (which names the version), the
// expected length and, when the download knows it, the MD5. The next download of that file
// continues the temporary file only when the record names the same; one that names anything else
// empties it first. A temporary file without a record (left by an older build) is continued as
// before. The record goes with the temporary file: the attribute when it is deleted (a file moved
// into place keeps it, unread), the sidecar when it is moved into place or deleted.
#pragma once

#include <cstdint>
#include <string>

namespace OrvoABManager {

struct TemporaryFileOwner {
  std::string url;
  std::int64_t length = 0;  // 0 when unknown
  std::string md5;          // empty when unknown

  bool operator==(const TemporaryFileOwner&) const = default;
};

inline constexpr const char* temporary_file_sidecar_suffix = ".expected";

// The sidecar of `tempfile`.
std::string SidecarPath(const std::string& tempfile);

// A claimed temporary file, open for appending; closed with this object unless released.
class ClaimedTemporaryFile {
 public:
  ClaimedTemporaryFile(int fd, std::int64_t length, bool sidecar) : fd_(fd), length_(length), sidecar_(sidecar) {}
  ~ClaimedTemporaryFile();
  ClaimedTemporaryFile(ClaimedTemporaryFile&& other) noexcept;
  ClaimedTemporaryFile& operator=(ClaimedTemporaryFile&& other) noexcept;

  std::int64_t length() const { return length_; }  // the bytes it holds
  bool sidecar() const { return sidecar_; }        // its record is a sidecar, to forget with it
  // The descriptor, no longer this object's.
  int Release();

 private:
  int fd_;
  std::int64_t length_;
  bool sidecar_;
};

// Makes `tempfile` `owner`'s and opens it for appending: creates it (and its folder) when there
// is none, empties one whose record names another owner, and records `owner`. One open, and no
// look at a record for a file it created. Throws tilehaven::files::FileError when the file cannot
// be opened or the record cannot be written.
ClaimedTemporaryFile OpenTemporaryFile(const std::string& tempfile, const TemporaryFileOwner& owner);

// Removes the sidecar (the temporary file was moved into place or deleted).
void ForgetTemporaryFile(const std::string& tempfile);

}  // namespace OrvoABManager
