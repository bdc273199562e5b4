// The sequence number of a new build when none is given: one above the builds already there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tilehaven::pack {

// One more than the highest `sequence` of the descriptions {out}/{project}/*/{platform}/ hold
// (a rebuild of a version counts its previous build), else 1. Unreadable descriptions are skipped.
std::int64_t NextSequence(const std::filesystem::path& out, const std::string& project, const std::string& platform);

}  // namespace tilehaven::pack
