// Applying the archive setting.
#include "startup/archive_settings.h"

#include <string>

#include "resources/archive_limits.h"

// Hands the configured byte limit to the archive code. Zero and negative values are refused before
// the cast, because a negative int would become a huge unsigned limit. On failure the limit in
// force stays unchanged.
tilehaven::Status ApplyArchiveSettings(const AppSettings& settings) {
  constexpr int kDefault = static_cast<int>(OrvoABManager::default_archive_max_unlisted_size);
  tilehaven::Result<int> bytes = settings.Integer("archive_max_unlisted_size", kDefault);
  if (!bytes) return tilehaven::Status::Failure(bytes.error());
  if (bytes.value() <= 0) {
    return tilehaven::Status::Failure("archive_max_unlisted_size must be above 0, found " + std::to_string(bytes.value()));
  }
  OrvoABManager::SetArchiveMaxUnlistedSize(static_cast<std::uint64_t>(bytes.value()));
  return tilehaven::Status::Ok();
}
