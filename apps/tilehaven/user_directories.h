// The per-user directories a command writes to (data, cache): chosen from the command line or
// the XDG defaults, and made sure of before any work starts, so that a directory that cannot be
// used is one clear error at once instead of a run that fails later without a word.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace tilehaven::cli {

// The directory given with `option` (made absolute), otherwise the default. Fails saying which
// option to pass when there is no default (no absolute XDG directory and no absolute HOME).
Result<std::filesystem::path> ChooseDirectory(const std::optional<std::filesystem::path>& given,
                                              const std::filesystem::path& fallback, std::string_view role,
                                              std::string_view option);

// Creates the directory with its parents and proves it writable by creating and removing a file
// in it. Fails naming the role ("data directory"), the path and the reason.
Status PrepareWritableDirectory(const std::filesystem::path& directory, std::string_view role);

}  // namespace tilehaven::cli
