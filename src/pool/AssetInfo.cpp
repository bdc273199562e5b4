/*
 * Renders an AssetInfo as text and hashes its three names, so that infos comparing equal hash
 * alike.
 */
#include "pool/AssetInfo.h"

#include "platform/util/composite_format.h"

const AssetInfo AssetInfo::Empty{};

std::string AssetInfo::ToString() const {
  return tilehaven::Format("projectName:{0} bundleName:{1} assetName:{2}", projectName, bundleName, assetName);
}

std::size_t std::hash<AssetInfo>::operator()(const AssetInfo& info) const noexcept {
  std::hash<std::string> text;
  std::size_t hash = text(info.projectName);
  // Multiplying by 31 makes the order of the names count.
  for (const std::string* part : {&info.bundleName, &info.assetName}) hash = hash * 31 + text(*part);
  return hash;
}
