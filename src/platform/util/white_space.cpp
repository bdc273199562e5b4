// White-space trimming over UTF-8 text.
#include "platform/util/white_space.h"

#include <array>

namespace tilehaven {
namespace {

// Multi-byte UTF-8 forms of the Unicode white-space characters (and the byte-order mark).
constexpr std::array<std::string_view, 20> kWideSpaces = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                                          "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                                          "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                                          "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1C' && c <= '\x1F'); }

enum class Edge { Front, Back };

// The length of the white space at that edge of `text` (0 if none).
std::size_t SpaceAt(Edge edge, std::string_view text) {
  if (text.empty()) return 0;
  if (IsAsciiSpace(edge == Edge::Front ? text.front() : text.back())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (edge == Edge::Front ? text.starts_with(space) : text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  while (std::size_t length = SpaceAt(Edge::Front, text)) text.remove_prefix(length);
  while (std::size_t length = SpaceAt(Edge::Back, text)) text.remove_suffix(length);
  return text;
}

}  // namespace tilehaven
