// A libzip source reading a file through one descriptor with pread.
//
// libzip 1.7's own file source stats the file by path for every central-directory read, which
// makes opening an archive of 1000 entries take milliseconds; this source stats once at open.
#pragma once

#include <zip.h>

#include <filesystem>
#include <string>

namespace tilehaven {

// A new read-only, seekable source over the file at `path`, or nullptr with `error` set to the
// system's reason. libzip owns the source (zip_open_from_source takes it over).
zip_source_t* OpenFileDescriptorSource(const std::filesystem::path& path, std::string& error);

}  // namespace tilehaven
