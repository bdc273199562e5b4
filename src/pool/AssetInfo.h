// AssetInfo: the project, bundle and asset names of a pooled object's template.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct AssetInfo {
  std::string projectName;
  std::string bundleName;
  std::string assetName;

  // All three names absent. Absent and empty names are the same here: a name is a text.
  static const AssetInfo Empty;
  bool IsEmpty() const { return projectName.empty() && bundleName.empty() && assetName.empty(); }

  // Ordinal comparison of the three texts.
  friend bool operator==(const AssetInfo&, const AssetInfo&) = default;
  // "projectName:{0} bundleName:{1} assetName:{2}"
  std::string ToString() const;
};

template <>
struct std::hash<AssetInfo> {
  std::size_t operator()(const AssetInfo& info) const noexcept;
};
