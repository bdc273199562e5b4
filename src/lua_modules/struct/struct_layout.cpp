// Byte order, alignment and the byte images of struct's integers and floats.
#include "lua_modules/struct/struct_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tilehaven::lua_struct {

namespace {

// Converts numbers to and from bytes in either byte order and works out alignment padding. Apply
// folds setting items into a Layout, PaddingBefore uses its maximum alignment, and the encoders
// and decoders take the byte order as a flag. Integers are built by shifts, so the host's order
// does not affect them; floats are copied in native form and reversed when the orders differ.
// Packing an integer takes two steps, ToIntegerImage and then EncodeInteger. The constant is 2^64,
// which a double holds exactly.
constexpr double kTwoTo64 = 18446744073709551616.0;

void StoreNative(const void* value, std::size_t size, bool littleEndian, unsigned char* out) {
  std::memcpy(out, value, size);
  if (littleEndian != Layout::NativeIsLittleEndian()) std::reverse(out, out + size);
}

void LoadNative(const unsigned char* in, std::size_t size, bool littleEndian, void* value) {
  // Room for the larger of the two float types; the bytes are reversed here because the input is
  // read-only.
  unsigned char bytes[sizeof(double)];
  std::memcpy(bytes, in, size);
  if (littleEndian != Layout::NativeIsLittleEndian()) std::reverse(bytes, bytes + size);
  std::memcpy(value, bytes, size);
}

}  // namespace

bool Layout::NativeIsLittleEndian() { return std::endian::native == std::endian::little; }

bool Layout::Apply(const FormatItem& item) {
  switch (item.kind) {
    case ItemKind::LittleEndian: littleEndian = true; return true;
    case ItemKind::BigEndian: littleEndian = false; return true;
    case ItemKind::MaxAlign: maxAlign = item.size; return true;
    default: return false;
  }
}

bool PaddingBefore(const Layout& layout, const FormatItem& item, std::size_t offset, std::size_t& padding, std::size_t& alignment) {
  padding = 0;
  alignment = 1;
  // Strings are byte sequences and never aligned.
  if (item.kind == ItemKind::Chars || item.kind == ItemKind::ZeroString) return true;
  alignment = std::min(item.size, layout.maxAlign);
  if (alignment <= 1) return true;
  if (!std::has_single_bit(alignment)) return false;
  // The outer remainder turns a full step into none: with alignment 4, offset 6 needs 2 bytes,
  // while offset 8 gives 4 % 4 = 0.
  padding = (alignment - offset % alignment) % alignment;
  return true;
}

bool ToIntegerImage(double value, IntegerImage& image) {
  if (!std::isfinite(value)) return false;
  const double whole = std::trunc(value);
  // The sign is taken before the reduction: -2^64 reduces to zero bits but still needs 0xFF in the
  // bytes beyond the eighth. It is taken after truncation, so -0.5 counts as plain zero.
  image.negative = whole < 0;
  // fmod is exact, and its magnitude stays below 2^64, so the conversion is defined.
  const double reduced = std::fmod(whole, kTwoTo64);
  const auto magnitude = static_cast<std::uint64_t>(std::fabs(reduced));
  // Unsigned wraparound gives two's complement: for -1, 0 - 1 sets all 64 bits.
  image.bits = reduced < 0 ? 0 - magnitude : magnitude;
  return true;
}

void EncodeInteger(const IntegerImage& image, std::size_t size, bool littleEndian, unsigned char* out) {
  const unsigned char fill = image.negative ? 0xFF : 0x00;
  for (std::size_t k = 0; k < size; ++k) {  // k counts from the least significant byte
    // Shifting by 64 or more bits is undefined, so bytes past the eighth come from the fill. Sizes
    // below 8 keep just the low bytes: 300 in one byte is stored as 44.
    const unsigned char byte = k < 8 ? static_cast<unsigned char>(image.bits >> (8 * k)) : fill;
    out[littleEndian ? k : size - 1 - k] = byte;
  }
}

double DecodeInteger(const unsigned char* in, std::size_t size, bool isSigned, bool littleEndian) {
  auto byteAt = [&](std::size_t k) { return littleEndian ? in[k] : in[size - 1 - k]; };
  std::uint64_t low = 0;
  for (std::size_t k = std::min<std::size_t>(size, 8); k-- > 0;) low = (low << 8) | byteAt(k);
  const bool negative = isSigned && (byteAt(size - 1) & 0x80) != 0;
  if (size <= 8) {
    // Extends the sign into the unused upper bits: the single byte 0xFE becomes -2. Size 8 is left
    // out because it has none, and a shift by 64 would be undefined.
    if (negative && size < 8) low |= ~std::uint64_t{0} << (8 * size);
    return isSigned ? static_cast<double>(static_cast<std::int64_t>(low)) : static_cast<double>(low);
  }
  // Beyond eight bytes: the value of the upper bytes, complemented for a negative number, so that
  // a value that fits 64 bits (high == 0) is still converted exactly.
  double high = 0;
  for (std::size_t k = size; k-- > 8;) high = high * 256 + (negative ? 255 - byteAt(k) : byteAt(k));
  if (!negative) return high * kTwoTo64 + static_cast<double>(low);
  // Here the whole number fits a signed 64-bit integer: sixteen 0xFF bytes give high 0 and low all
  // ones, hence -1.
  if (high == 0 && (low >> 63) != 0) return static_cast<double>(static_cast<std::int64_t>(low));
  // Negating in two's complement is complement plus one, and high already holds the complemented
  // upper bytes.
  return -(high * kTwoTo64 + static_cast<double>(~low) + 1.0);
}

void EncodeFloat(double value, bool littleEndian, unsigned char* out) {
  // Narrowing rounds to float precision, so 0.1 does not come back as the same double.
  const auto single = static_cast<float>(value);
  StoreNative(&single, sizeof single, littleEndian, out);
}

void EncodeDouble(double value, bool littleEndian, unsigned char* out) { StoreNative(&value, sizeof value, littleEndian, out); }

double DecodeFloat(const unsigned char* in, bool littleEndian) {
  float single = 0;
  // The bytes are copied rather than read through a cast pointer, so the input needs no alignment.
  LoadNative(in, sizeof single, littleEndian, &single);
  return single;
}

double DecodeDouble(const unsigned char* in, bool littleEndian) {
  double value = 0;
  LoadNative(in, sizeof value, littleEndian, &value);
  return value;
}

}  // namespace tilehaven::lua_struct
