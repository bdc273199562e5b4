// Protobuf wire format primitives: bounded varint and fixed-width reads, and their writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tilehaven::pb {

enum WireType : uint32_t {
  kWireVarint = 0,
  kWire64Bit = 1,
  kWireBytes = 2,
  kWireGroupStart = 3,
  kWireGroupEnd = 4,
  kWire32Bit = 5,
};

constexpr int kMaxVarintSize = 10;

// Name of a wire type as it appears in messages ("varint", "64bit", ...).
const char* WireTypeName(uint32_t wire);

// Reads a varint at p; on success advances p. Fails on truncation or on more than 10 bytes.
inline bool ReadVarint(const char*& p, const char* end, uint64_t& out) {
  if (p < end && static_cast<uint8_t>(*p) < 0x80) {  // the usual one-byte tag or small value
    out = static_cast<uint8_t>(*p++);
    return true;
  }
  uint64_t value = 0;
  const char* q = p;
  for (int shift = 0; shift < 70; shift += 7) {
    if (q >= end) return false;
    uint8_t byte = static_cast<uint8_t>(*q++);
    value |= static_cast<uint64_t>(byte & 0x7F) << (shift < 64 ? shift : 63);
    if ((byte & 0x80) == 0) {
      out = value;
      p = q;
      return true;
    }
  }
  return false;
}

inline bool ReadFixed32(const char*& p, const char* end, uint32_t& out) {
  if (end - p < 4) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  p += 4;
  return true;
}

inline bool ReadFixed64(const char*& p, const char* end, uint64_t& out) {
  if (end - p < 8) return false;
  uint32_t low = 0, high = 0;
  ReadFixed32(p, end, low);
  ReadFixed32(p, end, high);
  out = uint64_t(low) | uint64_t(high) << 32;
  return true;
}

inline int VarintSize(uint64_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Writes the varint into out (room for kMaxVarintSize bytes) and returns the byte count.
inline int WriteVarint(char* out, uint64_t value) {
  int n = 0;
  while (value >= 0x80) {
    out[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<char>(value);
  return n;
}

inline void WriteFixed32(char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

inline void WriteFixed64(char* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

inline uint64_t ZigZagEncode64(uint64_t value) { return (value << 1) ^ (0 - (value >> 63)); }
inline uint64_t ZigZagDecode64(uint64_t value) { return (value >> 1) ^ (0 - (value & 1)); }
inline uint32_t ZigZagEncode32(uint32_t value) { return (value << 1) ^ (0 - (value >> 31)); }
inline uint32_t ZigZagDecode32(uint32_t value) { return (value >> 1) ^ (0 - (value & 1)); }

inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float BitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline double BitsToDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Skips one value of the given wire type whose tag has been read; groups are skipped up to their
// matching end tag, whose start is stored in *group_end when given. Returns false when the value
// is truncated or malformed.
bool SkipValue(const char*& p, const char* end, uint32_t wire, uint32_t number, const char** group_end = nullptr);

}  // namespace tilehaven::pb
