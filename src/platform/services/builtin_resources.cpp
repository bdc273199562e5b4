// Loading built-in resources by path.
#include "platform/services/builtin_resources.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/bundle/asset_decoder.h"
#include "platform/process_reset.h"
#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/path_safety.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

struct ResourceState {
  // While empty, Root() works the folder out from AppPaths at each call, so a later AppPaths::Set
  // still takes effect.
  std::optional<fs::path> root;
  // Map elements stay in place when others are added, so the pointers LoadFile returns hold until
  // the map is cleared.
  std::map<std::string, AssetList> loaded;  // file path -> the asset and its sub-assets
};

ResourceState& State() {
  static ResourceState state;
  return state;
}

const bool registered = (RegisterProcessReset([] { BuiltInResources::Reset(); }), true);

struct Candidate {
  fs::path file;
  AssetFileKind kind;
};

// Files of the folder whose name without its extension is `name`, in byte order of file names.
std::vector<Candidate> Candidates(const fs::path& folder, std::string_view name) {
  std::vector<Candidate> found;
  // With an error code, a missing or unreadable folder ends the loop instead of throwing, and
  // simply yields no more candidates.
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string fileName = it->path().filename().string();
    std::optional<AssetFileKind> kind = ClassifyAssetFileName(fileName);
    // Equal length plus the prefix test means an exact match of the bare name: "StartUpPanel.json"
    // has 17 characters, less 5 for ".json" leaves 12, the length of "StartUpPanel".
    if (!kind || fileName.size() - kind->extensionLength != name.size() || !fileName.starts_with(name)) continue;
    if (!it->is_regular_file(error)) continue;
    found.push_back({it->path(), *kind});
  }
  // Directory order is unspecified; sorting makes the choice between files of one name the same on
  // every machine.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.file.filename() < b.file.filename(); });
  return found;
}

// Returns null after logging when reading or decoding fails. Failures are not kept, so the next
// request tries the file again.
const AssetList* LoadFile(const Candidate& candidate, const std::string& name) {
  auto& loaded = State().loaded;
  std::string key = candidate.file.string();
  if (auto found = loaded.find(key); found != loaded.end()) return &found->second;
  Result<std::string> bytes = ReadFileBytes(candidate.file);
  if (!bytes) {
    ConsoleLog::Error("cannot load the built-in resource: " + bytes.error());
    return nullptr;
  }
  std::string fileName = candidate.file.filename().string();
  std::string_view extension = std::string_view(fileName).substr(fileName.size() - candidate.kind.extensionLength);
  Result<AssetList> decoded = DecodeAsset(candidate.kind.kind, name, extension, std::move(bytes).value(), AssetLifetime::Forever(), key);
  if (!decoded) {
    ConsoleLog::Error("cannot load the built-in resource: " + decoded.error());
    return nullptr;
  }
  return &(loaded[key] = std::move(decoded).value());
}

}  // namespace

void BuiltInResources::SetRoot(fs::path root) {
  (void)registered;
  State().root = std::move(root);
  // Objects already handed out live on through their own shared pointers; only the cache lets go
  // of them.
  State().loaded.clear();
}

fs::path BuiltInResources::Root() {
  if (State().root) return *State().root;
  fs::path builtIn = AppPaths::BuiltInData();
  if (!builtIn.has_filename()) builtIn = builtIn.parent_path();  // "/app/builtin/" is the folder "builtin"
  // "/app/builtin" gives "/app/resources". With the trailing slash left on, parent_path() would
  // strip only the slash and the result would lie inside "builtin".
  return builtIn.parent_path() / "resources";
}

void BuiltInResources::Reset() { State() = ResourceState{}; }

std::shared_ptr<Asset> Resources::Load(std::string_view path, AssetType type) {
  (void)registered;
  // Checked before the path is joined to the root, so a refused path never reaches the file
  // system.
  if (!IsSafeRelativePath(path)) {
    ConsoleLog::Error("Resources.Load: \"" + std::string(path) + "\" is not a relative path of plain names below the resources folder");
    return nullptr;
  }
  fs::path relative(path);
  std::string name = relative.filename().string();
  for (const Candidate& candidate : Candidates(BuiltInResources::Root() / relative.parent_path(), name)) {
    // Decided from the file name alone, so files that cannot hold the wanted type are not read or
    // decoded.
    if (!AssetKindYields(candidate.kind.kind, type)) continue;
    const AssetList* objects = LoadFile(candidate, name);
    // A file that fails to load ends the search; later candidates are not tried in its place.
    if (objects == nullptr) return nullptr;
    // The first matching object in the list wins. When none matches, the search moves on to the
    // next candidate.
    for (const auto& object : *objects) {
      if (AssetTypeMatches(type, object->type())) return object;
    }
  }
  return nullptr;
}

}  // namespace tilehaven
