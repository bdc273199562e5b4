// Open bundles: the open-once list, asset loading and unloading.
#include "platform/bundle/asset_bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/bundle/asset_decoder.h"
#include "platform/bundle/bundle_file.h"
#include "platform/bundle/bundle_scene_source.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"

namespace tilehaven {

// The bundles open in this process, in opening order. Held strongly: a bundle is open until it
// is unloaded, whether anyone else holds it or not.
struct OpenBundles {
  static std::vector<std::shared_ptr<AssetBundle>>& List() {
    static std::vector<std::shared_ptr<AssetBundle>> list;
    return list;
  }
  // Compares device and inode instead of paths, so a symbolic link or another spelling of the path
  // finds the same bundle.
  static std::shared_ptr<AssetBundle> Find(const AssetBundle::FileIdentity& identity) {
    for (const auto& bundle : List()) {
      if (bundle->identity_ == identity) return bundle;
    }
    return nullptr;
  }
  static void Remove(const AssetBundle* bundle) {
    std::erase_if(List(), [bundle](const auto& open) { return open.get() == bundle; });
  }
};

namespace {

// The reset passes true, so assets that someone still holds from before it become invalid too.
const bool registered = (RegisterProcessReset([] { AssetBundle::UnloadAllAssetBundles(true); }), true);

// "{kind}/{name}{extension}": the part after the name (docs/formats.md).
std::string_view ExtensionOf(const BundleAssetEntry& asset) {
  // The result is a view into the entry's own characters, not into the local prefix, so it stays
  // good after the return.
  std::string_view entry = asset.entry;
  std::string prefix = std::string(AssetKindName(asset.kind)) + "/" + asset.name;
  // Removing the whole prefix keeps dots inside the name out of the extension: name "main.lua"
  // stored as "{kind}/main.lua.txt" gives ".txt".
  if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  std::size_t dot = entry.rfind('.');
  std::size_t slash = entry.rfind('/');
  // For entries not stored under that prefix, the last dot counts only after the last slash:
  // "a.b/c" has no extension, "a/b.c" has ".c".
  return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? std::string_view() : entry.substr(dot);
}

}  // namespace

// ---- opening --------------------------------------------------------------------------------

Result<std::shared_ptr<AssetBundle>> AssetBundle::Open(const std::filesystem::path& path) {
  (void)registered;
  struct stat status {};
  FileIdentity identity;
  // The check for an open bundle comes before the file is opened, so a second open returns the
  // same object with its loaded assets.
  if (::stat(path.c_str(), &status) == 0) {
    identity = {static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino)};
    if (std::shared_ptr<AssetBundle> open = OpenBundles::Find(identity)) return open;
  }
  Result<std::unique_ptr<BundleFile>> file = BundleFile::Open(path);
  if (!file) return Result<std::shared_ptr<AssetBundle>>::Failure(file.error());
  // The constructor is private, which rules out make_shared here.
  std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(file).value(), identity));
  OpenBundles::List().push_back(bundle);
  OfferBundleScenes();
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path) {
  Result<std::shared_ptr<AssetBundle>> bundle = Open(path);
  if (!bundle) {
    ConsoleLog::Error(bundle.error());
    return nullptr;
  }
  return std::move(bundle).value();
}

// The file is opened before this returns; the request is created with the outcome already known.
std::shared_ptr<BundleOpenRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
  Result<std::shared_ptr<AssetBundle>> bundle = Open(path);
  if (!bundle) {
    ConsoleLog::Error(bundle.error());
    return std::make_shared<BundleOpenRequest>(nullptr, bundle.error());
  }
  return std::make_shared<BundleOpenRequest>(std::move(bundle).value(), "");
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return OpenBundles::List(); }

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
  // Walks a copy, because Unload removes each bundle from the list and would upset a loop over the
  // list itself.
  for (const auto& bundle : std::vector<std::shared_ptr<AssetBundle>>(OpenBundles::List())) bundle->Unload(unloadAllLoadedObjects);
}

// The name and path are copied out of the file, so they can still be read, for instance in error
// messages, after Unload has closed it.
AssetBundle::AssetBundle(std::unique_ptr<BundleFile> file, FileIdentity identity)
    : file_(std::move(file)), identity_(identity), name_(file_->name()), path_(file_->path()) {
  const auto& assets = file_->assets();
  // A multimap keeps equal keys in insertion order, so assets that share a name are found in index
  // order.
  for (std::size_t i = 0; i < assets.size(); ++i) byName_.emplace(assets[i].name, i);
}

// Defined here because the header only declares BundleFile, and unique_ptr needs the full type to
// delete it.
AssetBundle::~AssetBundle() = default;

// ---- what it holds ----------------------------------------------------------------------------

bool AssetBundle::Contains(std::string_view assetName) const { return byName_.contains(assetName); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!file_) return names;
  for (const BundleAssetEntry& asset : file_->assets()) {
    // A linear search instead of a set, so that names stay in index order; several entries may
    // share a name.
    if (std::find(names.begin(), names.end(), asset.name) == names.end()) names.push_back(asset.name);
  }
  return names;
}

std::vector<std::string> AssetBundle::GetAllSceneNames() const {
  std::vector<std::string> names;
  if (!file_) return names;
  for (const BundleAssetEntry& asset : file_->assets()) {
    if (asset.kind == AssetKind::Scene) names.push_back(asset.name);
  }
  return names;
}

// ---- loading ----------------------------------------------------------------------------------

bool AssetBundle::CheckLoaded(std::string_view what) const {
  if (file_) return true;
  ConsoleLog::Error("cannot load " + std::string(what) + " from the bundle " + path_.string() + ": it was unloaded");
  return false;
}

// The returned pointer leads into loaded_. Map elements do not move when others are added, so it
// holds until Unload clears the map.
const AssetList* AssetBundle::LoadEntry(std::size_t position) {
  if (auto found = loaded_.find(position); found != loaded_.end()) return &found->second;
  const BundleAssetEntry& asset = file_->assets()[position];
  Result<std::string> bytes = file_->Read(asset);
  if (!bytes) {
    ConsoleLog::Error(bytes.error());
    return nullptr;
  }
  std::string source = path_.string() + " (" + asset.entry + ")";
  Result<AssetList> decoded = DecodeAsset(asset.kind, asset.name, ExtensionOf(asset), std::move(bytes).value(), lifetime_, source);
  if (!decoded) {
    ConsoleLog::Error(decoded.error());
    return nullptr;
  }
  // Only successes are kept. After a read or decode error the next load tries the entry again and
  // logs again.
  return &(loaded_[position] = std::move(decoded).value());
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name, AssetType type) {
  if (!CheckLoaded("\"" + std::string(name) + "\"")) return nullptr;
  auto [first, last] = byName_.equal_range(name);
  for (auto at = first; at != last; ++at) {
    // Judged by the stored kind, so entries that cannot hold the type are not read or decoded.
    if (!AssetKindYields(file_->assets()[at->second].kind, type)) continue;
    const AssetList* objects = LoadEntry(at->second);
    // A damaged entry ends the search; later entries of the same name are not tried in its place.
    if (objects == nullptr) return nullptr;
    for (const auto& object : *objects) {
      // An entry can hold several objects: asking a texture entry for a Sprite passes over the
      // Texture and returns its sub-asset.
      if (AssetTypeMatches(type, object->type())) return object;
    }
  }
  return nullptr;
}

// Shared by the two list loads; with byName false the name is ignored and every index position is
// taken.
std::optional<AssetList> AssetBundle::Collect(std::string_view name, bool byName, AssetType type) {
  if (!CheckLoaded(byName ? "\"" + std::string(name) + "\"" : std::string("all assets"))) return std::nullopt;
  std::vector<std::size_t> positions;
  if (byName) {
    auto [first, last] = byName_.equal_range(name);
    for (auto at = first; at != last; ++at) positions.push_back(at->second);
  } else {
    for (std::size_t i = 0; i < file_->assets().size(); ++i) positions.push_back(i);
  }
  AssetList result;
  for (std::size_t position : positions) {
    if (!AssetKindYields(file_->assets()[position].kind, type)) continue;
    const AssetList* objects = LoadEntry(position);
    // One damaged entry makes the whole load give none, and matches gathered so far are dropped.
    // An empty list means instead that nothing matched.
    if (objects == nullptr) return std::nullopt;
    for (const auto& object : *objects) {
      if (AssetTypeMatches(type, object->type())) result.push_back(object);
    }
  }
  return result;
}

std::optional<AssetList> AssetBundle::LoadAssetWithSubAssets(std::string_view name, AssetType type) { return Collect(name, true, type); }

std::optional<AssetList> AssetBundle::LoadAllAssets(AssetType type) { return Collect({}, false, type); }

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAssetAsync(std::string_view name, AssetType type) {
  // An unloaded bundle gives a request with no list. Past this check, a null from LoadAsset
  // becomes an empty list.
  if (!CheckLoaded("\"" + std::string(name) + "\"")) return std::make_shared<AssetLoadRequest>(std::nullopt);
  std::shared_ptr<Asset> asset = LoadAsset(name, type);
  return std::make_shared<AssetLoadRequest>(asset ? AssetList{asset} : AssetList{});
}

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAssetWithSubAssetsAsync(std::string_view name, AssetType type) {
  // The load itself runs here, before the request exists, so errors are logged during this call.
  return std::make_shared<AssetLoadRequest>(LoadAssetWithSubAssets(name, type));
}

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAllAssetsAsync(AssetType type) {
  return std::make_shared<AssetLoadRequest>(LoadAllAssets(type));
}

// ---- unloading --------------------------------------------------------------------------------

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (!file_) return;
  std::shared_ptr<AssetBundle> self = shared_from_this();  // the list may hold the last reference
  // The lifetime is shared with the assets decoded from this bundle, so ending it reaches those
  // that others still hold. Without it they stay valid.
  if (unloadAllLoadedObjects) lifetime_->End();
  // Drops only the bundle's own references; an asset held elsewhere lives on.
  loaded_.clear();
  // An empty file_ is what marks the bundle as unloaded for isLoaded, CheckLoaded and a second
  // Unload.
  file_.reset();
  OpenBundles::Remove(this);
}

}  // namespace tilehaven
