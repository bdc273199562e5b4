// Protobuf wire encoding for the sample table's messages.
#include "table_wire.h"

#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// Writes and reads protobuf wire data by hand. A writer method puts down a key, which is the field
// number shifted left by three with the wire type in the low bits, then the value, and returns the
// writer so that calls chain. Read walks the same layout with one index that ReadVarint and Skip
// advance and check against the end, so a message cut short throws std::invalid_argument.
enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

std::uint64_t ReadVarint(std::string_view bytes, std::size_t& at) {
  std::uint64_t value = 0;
  // Shifts 0 to 63 allow ten bytes; of the tenth only the lowest bit still fits into the value.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= bytes.size()) throw std::invalid_argument("a varint runs past the end of the message");
    auto byte = static_cast<std::uint8_t>(bytes[at++]);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80u) == 0) return value;
  }
  throw std::invalid_argument("a varint longer than 10 bytes");
}

void Skip(std::string_view bytes, std::size_t& at, std::size_t count) {
  // Subtracting, rather than adding count to at, keeps a huge length from wrapping past the check;
  // at never exceeds the size.
  if (count > bytes.size() - at) throw std::invalid_argument("a field runs past the end of the message");
  at += count;
}

}  // namespace

void WireWriter::Raw(std::uint64_t value) {
  // Low seven bits go first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
  while (value >= 0x80) {
    bytes_.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  bytes_.push_back(static_cast<char>(value));
}

WireWriter& WireWriter::Varint(std::uint32_t field, std::uint64_t value) {
  Raw(std::uint64_t{field} << 3 | kVarint);
  Raw(value);
  return *this;
}

WireWriter& WireWriter::Signed(std::uint32_t field, std::int32_t value) {
  // Widening while still signed copies the sign bit, so -1 takes ten bytes.
  return Varint(field, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

WireWriter& WireWriter::Text(std::uint32_t field, std::string_view text) {
  Raw(std::uint64_t{field} << 3 | kLengthDelimited);
  Raw(text.size());
  bytes_ += text;
  return *this;
}

WireWriter& WireWriter::Packed(std::uint32_t field, const std::vector<std::uint32_t>& values) {
  WireWriter inner;
  for (std::uint32_t value : values) inner.Raw(value);
  // A packed list has the same layout as a string: key, byte count, bytes.
  return Text(field, inner.bytes());
}

WireFields WireFields::Read(std::string_view bytes) {
  WireFields fields;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint64_t key = ReadVarint(bytes, at);
    auto field = static_cast<std::uint32_t>(key >> 3);
    switch (key & 7) {
      case kVarint: fields.varints[field] = ReadVarint(bytes, at); break;
      case kFixed64: Skip(bytes, at, 8); break;
      case kLengthDelimited: {
        std::uint64_t size = ReadVarint(bytes, at);
        std::size_t start = at;
        Skip(bytes, at, size);
        fields.texts[field] = std::string(bytes.substr(start, size));
        break;
      }
      case kFixed32: Skip(bytes, at, 4); break;
      default: throw std::invalid_argument("wire type " + std::to_string(key & 7) + " is not one this table reads");
    }
  }
  return fields;
}

std::uint64_t WireFields::VarintOr(std::uint32_t field, std::uint64_t fallback) const {
  auto found = varints.find(field);
  return found == varints.end() ? fallback : found->second;
}

std::string WireFields::TextOr(std::uint32_t field, std::string fallback) const {
  auto found = texts.find(field);
  return found == texts.end() ? fallback : found->second;
}

}  // namespace tilehaven::devserver
