// Checks that a name taken from a server, a file or an archive can be used as a path on disk.
#pragma once

#include <cstddef>
#include <string_view>

namespace tilehaven {

// True when `name` is exactly one path component that stays where it is joined and that file
// systems can hold: not empty, at most kMaxFileNameBytes bytes, not "." or "..", no '/' or '\\',
// no control character (NUL, a line break), and not a drive form such as "C:" or "C:x".
bool IsSafePathComponent(std::string_view name);

// NAME_MAX of Linux and Android file systems.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// True when `path` is a relative path of one or more safe components separated by '/'
// (no leading or trailing '/', no empty component). Archive entry names must pass this.
bool IsSafeRelativePath(std::string_view path);

}  // namespace tilehaven
