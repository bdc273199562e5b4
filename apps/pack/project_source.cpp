// Reading a project source folder.
#include "project_source.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lua_host/lua_behaviour_fields_check.h"
#include "pack_errors.h"
#include "platform/bundle/object_tree_format.h"
#include "platform/services/file_system.h"
#include "platform/util/json_reader.h"
#include "platform/util/path_safety.h"
#include "utf8.h"

namespace tilehaven::pack {
namespace fs = std::filesystem;

namespace {

// The one plain file allowed beside the bundle folders.
constexpr const char* kDescriptionFile = "project.json";

// Dot files such as .git or .DS_Store are passed over at every level, so they cause neither an
// asset nor an error.
bool Hidden(const fs::path& path) { return path.filename().string().starts_with("."); }

// directory_iterator gives entries in no fixed order; sorting makes assets and bundles come out
// alike on each run. A folder that cannot be listed throws filesystem_error, not InputError, so
// main exits with 1.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!Hidden(entry.path())) entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The shell's component types whose fields have a fixed shape, held to it when a project is built.
const ComponentFieldsChecks& FieldChecks() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const ComponentFieldsChecks checks{{"LuaBehaviour", &OrvoGameLuaFramework::CheckLuaBehaviourFields}};
  return checks;
}

// Only templates and scenes are checked; other kinds keep the initial Ok status. `asset.bytes`
// must be loaded before the call.
void CheckTreeShape(const SourceAsset& asset) {
  Status shape = Status::Ok();
  if (asset.kind == AssetKind::Template) shape = CheckTemplateJson(asset.bytes, asset.file.string(), FieldChecks());
  if (asset.kind == AssetKind::Scene) shape = CheckSceneJson(asset.bytes, asset.file.string(), FieldChecks());
  if (!shape) throw InputError(shape.error());
}

// Sub-folders are walked but leave no trace in asset names: everything lands in the one bundle
// under its file name alone. Two files of the same name in different sub-folders therefore clash.
void CollectAssets(const fs::path& folder, SourceBundle& bundle) {
  for (const fs::path& path : SortedEntries(folder)) {
    if (fs::is_directory(path)) {
      CollectAssets(path, bundle);
      continue;
    }
    // Refuses pipes, sockets and dangling links; a link to a regular file passes, because the test
    // follows links.
    if (!fs::is_regular_file(path)) throw InputError("not a regular file: " + path.string());
    SourceAsset asset = ClassifyAssetFile(path);
    for (const SourceAsset& other : bundle.assets) {
      // Name and kind together identify an asset, so one name may be used once per kind. `file` is
      // kept in each asset so that the message can show both places.
      if (other.name == asset.name && other.kind == asset.kind) {
        throw InputError("two " + std::string(AssetKindName(asset.kind)) + " assets named \"" + asset.name + "\" in bundle \"" +
                         bundle.name + "\": " + other.file.string() + " and " + path.string());
      }
    }
    Result<std::string> bytes = ReadFileBytes(path);
    if (!bytes) throw InputError(bytes.error());
    asset.bytes = std::move(bytes).value();
    CheckTreeShape(asset);
    bundle.assets.push_back(std::move(asset));
  }
}

// The '.' is refused because the folder name becomes part of a bundle id.
void CheckBundleName(const std::string& name, const fs::path& folder) {
  if (!IsSafePathComponent(name) || name.find('.') != std::string::npos || !IsValidUtf8(name)) {
    throw InputError("bundle folder name \"" + name + "\" is not usable (a bundle id holds no '.'): " + folder.string());
  }
}

ProjectDescription ParseDescription(const std::string& text, const std::string& source) {
  nlohmann::json root = json::ParseObject(text, source);
  json::Location at(source);
  // Unknown keys are an error, so a misspelt key is reported instead of being silently ignored.
  json::RejectUnknownKeys(root, {"displayName", "dependenceProject", "bundleDependencies", "update_message", "update_date"}, at);
  ProjectDescription description;
  json::Read(root, "displayName", at, description.displayName);
  json::Read(root, "dependenceProject", at, description.dependenceProject);
  json::Read(root, "update_message", at, description.update_message);
  json::Read(root, "update_date", at, description.update_date);
  if (const nlohmann::json* map = json::FindObject(root, "bundleDependencies", at)) {
    json::Location here = at.Key("bundleDependencies");
    // Indexing creates the bundle's entry and Read fills it in place. Bundle names are not checked
    // here, as the folders are not known yet; DependencyGraph does that later.
    for (const auto& [bundle, list] : map->items()) json::Read(*map, bundle, here, description.bundleDependencies[bundle]);
  }
  return description;
}

ProjectDescription ReadDescription(const fs::path& file) {
  Result<std::string> text = ReadFileBytes(file);
  if (!text) throw InputError(text.error());
  try {
    return ParseDescription(text.value(), file.string());
  } catch (const json::JsonShapeError& error) {
    throw InputError(error.what());
  }
}

}  // namespace

// Goes by the file name alone and does not open the file; CollectAssets loads the bytes
// afterwards.
SourceAsset ClassifyAssetFile(const fs::path& file) {
  std::string fileName = file.filename().string();
  std::optional<AssetFileKind> kind = ClassifyAssetFileName(fileName);
  if (!kind) {
    throw InputError("unknown kind of file (expected " + std::string(KnownAssetFileExtensions()) + "): " + file.string());
  }
  SourceAsset asset;
  asset.kind = kind->kind;
  // Name and extension always join up to the file name again: with 8 characters and an
  // extensionLength of 4, the first 4 are the name and the last 4 the extension.
  asset.name = fileName.substr(0, fileName.size() - kind->extensionLength);
  asset.extension = fileName.substr(asset.name.size());
  asset.file = file;
  if (!IsSafePathComponent(asset.name) || !IsValidUtf8(fileName))
    throw InputError("asset name \"" + asset.name + "\" is not usable: " + file.string());
  return asset;
}

ProjectSource ReadProjectSource(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw InputError("source folder not found: " + folder.string());
  ProjectSource source;
  for (const fs::path& path : SortedEntries(folder)) {
    std::string name = path.filename().string();
    // A folder called project.json is not taken for the description; it goes on to
    // CheckBundleName, which refuses its '.'.
    if (name == kDescriptionFile && fs::is_regular_file(path)) {
      source.description = ReadDescription(path);
      continue;
    }
    if (!fs::is_directory(path)) {
      throw InputError("a file beside the bundle folders (only project.json may be there): " + path.string());
    }
    CheckBundleName(name, path);
    SourceBundle bundle;
    bundle.name = name;
    CollectAssets(path, bundle);
    // Bundles are kept in sorted folder order, and PlanProject builds its own list in step with
    // this one.
    source.bundles.push_back(std::move(bundle));
  }
  // Hidden folders do not count here. A visible bundle folder with no files in it does, and gives
  // a bundle without assets.
  if (source.bundles.empty()) throw InputError("no bundle folders in " + folder.string());
  return source;
}

}  // namespace tilehaven::pack
