// Built-in resources: files shipped in the app's "resources" folder, loaded by path.
//
// A path such as "StartUp/StartUpPanel" names "<root>/StartUp/StartUpPanel.json", as the engine
// the shell was written for loads its built-in resources by path without an extension. Paths are
// names joined with "/"; anything that could leave the folder ("..", an absolute path) is no
// resource. The root comes from the app directory; it is part of the platform's process reset.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tilehaven {

class Transform;

class BuiltInResources {
 public:
  static void SetRoot(std::filesystem::path root);
  static const std::filesystem::path& Root();

  // The file of a resource path, or none when the path is not a safe relative path.
  static std::optional<std::filesystem::path> FileOf(std::string_view path);
  // The resource's text, or none when there is no such resource. A file that exists but cannot
  // be read throws files::FileError: that is a broken app, not a missing resource.
  static std::optional<std::string> LoadText(std::string_view path);

  static void Reset();
};

}  // namespace tilehaven
