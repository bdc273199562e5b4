// Byte order, alignment and the byte images of struct's integers and floats.
//
// All of this is plain computation on caller-owned arrays, kept apart from the Lua bindings so
// that it needs no Lua state and owns nothing a Lua error could leak.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lua_modules/struct/struct_format.h"

namespace tilehaven::lua_struct {

// The settings that '<', '>' and '!' change; every pack, unpack and size starts from the default.
struct Layout {
  bool littleEndian = NativeIsLittleEndian();
  std::size_t maxAlign = 1;

  static bool NativeIsLittleEndian();
  // Applies an endianness or alignment item; returns false for any other kind.
  bool Apply(const FormatItem& item);
};

// Zero bytes needed before `item` at `offset`. False when the item's alignment, min(size,
// maxAlign), is not a power of two (an 'i3' under '!4'); then `alignment` holds it.
bool PaddingBefore(const Layout& layout, const FormatItem& item, std::size_t offset, std::size_t& padding, std::size_t& alignment);

// An integer argument reduced to 64 bits: the value modulo 2^64, and whether it was negative,
// which decides the fill of bytes beyond the eighth.
struct IntegerImage {
  std::uint64_t bits = 0;
  bool negative = false;
};

// Drops the fraction and reduces modulo 2^64; false for infinities and NaN.
bool ToIntegerImage(double value, IntegerImage& image);

// Writes `size` (1..kMaxIntegralSize) bytes of `image` in the layout's order.
void EncodeInteger(const IntegerImage& image, std::size_t size, bool littleEndian, unsigned char* out);
// Reads `size` bytes back; exact while the value fits 64 bits and 53 bits of mantissa.
double DecodeInteger(const unsigned char* in, std::size_t size, bool isSigned, bool littleEndian);

void EncodeFloat(double value, bool littleEndian, unsigned char* out);   // 4 bytes
void EncodeDouble(double value, bool littleEndian, unsigned char* out);  // 8 bytes
double DecodeFloat(const unsigned char* in, bool littleEndian);
double DecodeDouble(const unsigned char* in, bool littleEndian);

}  // namespace tilehaven::lua_struct
