// Shortening and escaping of quoted values.
#include "platform/util/message_excerpt.h"

#include <cstdio>

namespace tilehaven {
namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
}

}  // namespace

std::string MessageExcerpt(std::string_view value) {
  std::string out;
  std::size_t characters = 0;
  std::size_t at = 0;
  for (; at < value.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(value[at]);
    if (!IsContinuationByte(c) && characters++ == kMessageExcerptCharacters) break;
    if (c < 0x20 || c == 0x7f) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (at < value.size()) out += "... (" + std::to_string(value.size()) + " bytes in all)";
  return out;
}

}  // namespace tilehaven
