// The archive install limits, reset with the process state.
#include "resources/archive_limits.h"

#include "platform/process_reset.h"

namespace OrvoABManager {
namespace {

constexpr std::chrono::microseconds kDefaultSlice{8000};

std::uint64_t maxUnlistedSize = default_archive_max_unlisted_size;
std::chrono::microseconds slice = kDefaultSlice;

const bool registered = (tilehaven::RegisterProcessReset([] {
                           maxUnlistedSize = default_archive_max_unlisted_size;
                           slice = kDefaultSlice;
                         }),
                         true);

}  // namespace

std::uint64_t ArchiveMaxUnlistedSize() { return maxUnlistedSize; }
void SetArchiveMaxUnlistedSize(std::uint64_t bytes) {
  (void)registered;
  maxUnlistedSize = bytes;
}

std::chrono::microseconds ArchiveInstallSlice() { return slice; }
void SetArchiveInstallSlice(std::chrono::microseconds value) {
  (void)registered;
  slice = value;
}

}  // namespace OrvoABManager
