// Whole-file reads and atomic whole-file writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tilehaven {

// The file's bytes; fails with the path and the system's reason.
Result<std::string> ReadFileBytes(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`, so
// readers see the old content or the new, never a part. Throws std::runtime_error with the path
// and the reason on failure; the temporary file is removed then.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tilehaven
