// The per-user directories a command writes to (data, cache): chosen from the command line or
// the XDG defaults, and made sure of before any work starts, so that a directory that cannot be
// used is one clear error at once instead of a run that fails later without a word.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/app_paths.h"
#include "platform/util/result.h"

namespace tilehaven::cli {

// The data and cache directories given with --data and --cache (made absolute), else the
// defaults for `appName`; each is made with its parents and proved writable by creating and
// removing a file in it. Fails naming the directory and the reason, or, where there is no
// default (no absolute XDG directory and no absolute HOME), the option to pass.
Result<AppDirectories> PrepareUserDirectories(const std::optional<std::filesystem::path>& data,
                                              const std::optional<std::filesystem::path>& cache, const std::string& appName,
                                              const std::filesystem::path& builtInData);

}  // namespace tilehaven::cli
