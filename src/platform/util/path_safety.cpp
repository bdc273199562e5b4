// Path-component checks used before any name from outside touches the file system.
#include "platform/util/path_safety.h"

namespace tilehaven {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

bool IsSafePathComponent(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  for (char c : name) {
    if (IsControl(c)) return false;
  }
  // "C:" and "C:name" name a drive (or a drive-relative path) on Windows.
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return false;
  return true;
}

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view component = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!IsSafePathComponent(component)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace tilehaven
