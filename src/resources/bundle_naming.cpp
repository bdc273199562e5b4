// Bundle ids and file names.
#include "resources/bundle_naming.h"

namespace OrvoABManager {

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string BundleId(std::string_view projectName, std::string_view bundleName) {
  std::string id(projectName);
  id += '_';
  id += bundleName;
  return ToLowerAscii(id);
}

std::string BundleFileName(std::string_view bundleId, std::string_view suffix) { return std::string(bundleId) + std::string(suffix); }

std::string WithoutLastExtension(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

}  // namespace OrvoABManager
