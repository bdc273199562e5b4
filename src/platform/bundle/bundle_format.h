// Fixed names and numbers of the bundle container format (docs/formats.md).
#pragma once

#include <string_view>

namespace tilehaven::bundle_format {

// The index entry every bundle starts with.
inline constexpr std::string_view kIndexEntry = "__bundle__.json";
// The version this build writes and the newest it reads.
inline constexpr int kFormatVersion = 1;
// The one asset of a manifest bundle.
inline constexpr std::string_view kManifestAssetName = "AssetBundleManifest";

}  // namespace tilehaven::bundle_format
