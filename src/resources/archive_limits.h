// Limits of archive installs: how much an archive may hold beyond its description, and how much
// work an install does per frame.
#pragma once

#include <chrono>
#include <cstdint>

namespace OrvoABManager {

// The app setting "archive_max_unlisted_size": the most bytes the entries of a project archive
// that its description does not list may hold together (the description and its signature
// count among them). Default 64 MiB.
inline constexpr std::uint64_t default_archive_max_unlisted_size = 64ull * 1024 * 1024;
std::uint64_t ArchiveMaxUnlistedSize();
void SetArchiveMaxUnlistedSize(std::uint64_t bytes);

// The work an install does in one frame before it waits for the next (unpacking, digesting,
// removing old files); under a real clock it unpacks in that wait too. Default 8 ms; zero does
// one chunk per frame (tests).
std::chrono::microseconds ArchiveInstallSlice();
void SetArchiveInstallSlice(std::chrono::microseconds slice);

}  // namespace OrvoABManager
