// Built-in resources loaded by path: the files below the app's "resources" folder.
//
// A path names a file without its extension, relative to the root, folders joined with '/':
// "StartUp/StartUpPanel" is "{root}/StartUp/StartUpPanel.json". The extension gives the kind as
// in bundles (docs/formats.md): templates ".json", scenes ".scene.json", texts ".lua" ".txt"
// ".bytes" ".pb", images, sounds. Where several files have that name, the first in byte order of
// file names that is a `type` is taken. A resource is read once and kept, so loading it again
// returns the same object; built-in resources never become invalid.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/bundle/asset.h"

namespace tilehaven {

class BuiltInResources {
 public:
  // By default "resources" beside the built-in data directory (AppPaths::BuiltInData()).
  static void SetRoot(std::filesystem::path root);
  static std::filesystem::path Root();
  // Back to the default root, and forgets what was loaded; part of the process reset.
  static void Reset();
};

class Resources {
 public:
  // None when there is no such file. A path that is not relative, or climbs out of the root,
  // and a file that cannot be read or decoded, also give none, with an error on the console log.
  static std::shared_ptr<Asset> Load(std::string_view path, AssetType type = AssetType::Any);

  template <AssetClass T>
  static std::shared_ptr<T> Load(std::string_view path) {
    return std::dynamic_pointer_cast<T>(Load(path, AssetTypeOf<T>));
  }
};

}  // namespace tilehaven
