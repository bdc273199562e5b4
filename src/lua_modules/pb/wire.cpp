// Wire type names and skipping of unknown values.
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

const char* WireTypeName(uint32_t wire) {
  static const char* const names[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit"};
  return wire < 6 ? names[wire] : "unknown";
}

namespace {

bool SkipScalar(const char*& p, const char* end, uint32_t wire) {
  uint64_t value = 0;
  switch (wire) {
    case kWireVarint: return ReadVarint(p, end, value);
    case kWire64Bit:
      if (end - p < 8) return false;
      p += 8;
      return true;
    case kWire32Bit:
      if (end - p < 4) return false;
      p += 4;
      return true;
    case kWireBytes:
      if (!ReadVarint(p, end, value) || value > uint64_t(end - p)) return false;
      p += value;
      return true;
    default: return false;
  }
}

}  // namespace

bool SkipValue(const char*& p, const char* end, uint32_t wire, uint32_t number, const char** group_end) {
  if (wire != kWireGroupStart) return SkipScalar(p, end, wire);
  // Groups nest; keep a depth count instead of recursing so hostile input cannot exhaust the stack.
  // Only the outermost end tag is checked against its start, inner ones just need to balance.
  uint64_t depth = 1;
  while (depth > 0) {
    uint64_t tag = 0;
    const char* tag_start = p;
    if (!ReadVarint(p, end, tag)) return false;
    uint32_t inner = static_cast<uint32_t>(tag & 7);
    if (inner == kWireGroupStart) {
      ++depth;
    } else if (inner == kWireGroupEnd) {
      if (--depth == 0) {
        if ((tag >> 3) != number) return false;
        if (group_end != nullptr) *group_end = tag_start;
      }
    } else if (!SkipScalar(p, end, inner)) {
      return false;
    }
  }
  return true;
}

}  // namespace tilehaven::pb
