// LuaBundleLoader: script names to text assets of a project's "lua" bundle.
#include "lua_host/LuaBundleLoader.h"

#include <memory>
#include <stdexcept>

#include "lua_host/OrvoLuaConst.h"
#include "platform/bundle/asset.h"
#include "resources/AssetBundleManager.h"

namespace OrvoGameLuaFramework {
namespace {

// The last "/" component without everything from its last "." on.
std::string AssetNameOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The directory part is already gone here, so a dot in a folder name cannot cut the result:
  // "v1.2/Login.lua" gives "Login". Only the last extension goes, so "Login.lua.txt" gives
  // "Login.lua", and a path ending in "/" gives an empty name.
  std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

ScriptAddress ParseScriptName(const std::string& fileName) {
  std::string::size_type colon = fileName.find(':');
  if (colon == std::string::npos) return {OrvoLuaConst::framework, AssetNameOf(fileName)};
  std::string::size_type next = fileName.find(':', colon + 1);
  // The length stops before a second colon: for "hall:ui/Login:x" the colons are at 4 and 13, so 8
  // characters give "ui/Login".
  std::string path = fileName.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
  return {fileName.substr(0, colon), AssetNameOf(path)};
}

std::vector<std::uint8_t> LuaBundleLoader::ReadFile(const std::string& fileName) {
  ScriptAddress address = ParseScriptName(fileName);
  // Set before the load, so after a throw these two still name the request that failed.
  projectName = address.projectName;
  assetName = address.assetName;
  auto script = std::dynamic_pointer_cast<tilehaven::TextAsset>(
      OrvoABManager::AssetBundleManager::LoadAsset(projectName, OrvoLuaConst::lua_bundle_name, assetName, tilehaven::AssetType::TextAsset));
  // The cast also gives null for an asset that is not a text asset, so a wrong type ends in the
  // same error as a missing script.
  if (script == nullptr || !script->valid()) {
    throw std::runtime_error("fileName:" + fileName + " projectName:" + projectName + " assetName:" + assetName);
  }
  const std::string& bytes = script->bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace OrvoGameLuaFramework
