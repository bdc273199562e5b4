// An open bundle: loading its assets, at once or pending, and unloading it.
//
// A bundle file is opened once: opening a file that is already open (by any path that reaches
// the same file) returns the bundle that has it open. A bundle stays open until it is unloaded,
// whoever holds it; the platform keeps the list of open bundles. Assets are loaded on demand
// and kept, so loading one twice returns the same object. Unloading closes the file; with
// `unloadAllLoadedObjects` the assets loaded from it become invalid, without it they stay
// usable. While it is open, the bundle's scenes can be loaded by name through the SceneManager.
//
// Loads take an AssetType (Any takes every asset); the template forms take an asset class and
// are the same loads with AssetTypeOf<T>. A texture carries a Sprite sub-asset of its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/bundle/bundle_requests.h"
#include "platform/util/result.h"

namespace tilehaven {

class BundleFile;
class SceneAsset;

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  // ---- opening -----------------------------------------------------------------------------

  // The open bundle of that file. Fails with a message naming the path: missing file, not a
  // bundle, a broken index.
  static Result<std::shared_ptr<AssetBundle>> Open(const std::filesystem::path& path);
  // As Open, but a failure is written to the console log as an error and gives none.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  // A pending open (bundle_requests.h); a failure is logged as by LoadFromFile.
  static std::shared_ptr<BundleOpenRequest> LoadFromFileAsync(const std::filesystem::path& path);

  // Every open bundle, in the order they were opened.
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // The bundle name its index records (its file name as the packer wrote it).
  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  bool isLoaded() const { return file_ != nullptr; }

  bool Contains(std::string_view assetName) const;
  // Asset names in index order, each once.
  std::vector<std::string> GetAllAssetNames() const;
  std::vector<std::string> GetAllSceneNames() const;

  // ---- loading at once ----------------------------------------------------------------------
  // None (and an error on the console log) when the bundle was unloaded or an entry is damaged.

  // The first asset of that name that is a `type`, in index order, sub-assets after their asset.
  std::shared_ptr<Asset> LoadAsset(std::string_view name, AssetType type = AssetType::Any);
  // Every asset of that name with its sub-assets, those that are a `type`; empty when none is.
  std::optional<AssetList> LoadAssetWithSubAssets(std::string_view name, AssetType type = AssetType::Any);
  // Every asset of the bundle with its sub-assets, those that are a `type`, in index order.
  std::optional<AssetList> LoadAllAssets(AssetType type = AssetType::Any);

  template <AssetClass T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name, AssetTypeOf<T>));
  }
  template <AssetClass T>
  std::optional<std::vector<std::shared_ptr<T>>> LoadAssetWithSubAssets(std::string_view name) {
    return AssetListAs<T>(LoadAssetWithSubAssets(name, AssetTypeOf<T>));
  }
  template <AssetClass T>
  std::optional<std::vector<std::shared_ptr<T>>> LoadAllAssets() {
    return AssetListAs<T>(LoadAllAssets(AssetTypeOf<T>));
  }

  // ---- pending loads ------------------------------------------------------------------------
  // The same loads as pending operations: asset() for a single asset, allAssets() for lists.

  std::shared_ptr<AssetLoadRequest> LoadAssetAsync(std::string_view name, AssetType type = AssetType::Any);
  std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(std::string_view name, AssetType type = AssetType::Any);
  std::shared_ptr<AssetLoadRequest> LoadAllAssetsAsync(AssetType type = AssetType::Any);

  template <AssetClass T>
  std::shared_ptr<AssetLoadRequest> LoadAssetAsync(std::string_view name) {
    return LoadAssetAsync(name, AssetTypeOf<T>);
  }
  template <AssetClass T>
  std::shared_ptr<AssetLoadRequest> LoadAssetWithSubAssetsAsync(std::string_view name) {
    return LoadAssetWithSubAssetsAsync(name, AssetTypeOf<T>);
  }
  template <AssetClass T>
  std::shared_ptr<AssetLoadRequest> LoadAllAssetsAsync() {
    return LoadAllAssetsAsync(AssetTypeOf<T>);
  }

  // ---- unloading ----------------------------------------------------------------------------

  // Closes the file and leaves the list of open bundles; its assets become invalid when
  // `unloadAllLoadedObjects` is true. Objects built from its templates and scenes stay. A
  // second call does nothing.
  void Unload(bool unloadAllLoadedObjects);

 private:
  struct FileIdentity {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  friend struct OpenBundles;

  AssetBundle(std::unique_ptr<BundleFile> file, FileIdentity identity);
  bool CheckLoaded(std::string_view what) const;
  // The asset at that index position with its sub-assets, loaded on first use; none after an
  // error was logged.
  const AssetList* LoadEntry(std::size_t position);
  std::optional<AssetList> Collect(std::string_view name, bool byName, AssetType type);

  std::unique_ptr<BundleFile> file_;
  FileIdentity identity_;
  std::string name_;
  std::filesystem::path path_;
  std::shared_ptr<AssetLifetime> lifetime_ = std::make_shared<AssetLifetime>();
  std::multimap<std::string, std::size_t, std::less<>> byName_;  // asset name -> index position, index order
  std::map<std::size_t, AssetList> loaded_;                      // index position -> the asset and its sub-assets
};

}  // namespace tilehaven
