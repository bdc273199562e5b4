// The few protobuf wire pieces the sample table needs (sample/proto/table.proto): varints,
// packed repeated varints and strings, written and read by field number.
//
// The table's messages are flat, so a writer that appends fields in order and a reader that
// collects the varint and string fields of one message cover them; unknown fields are skipped
// as the wire format allows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven::devserver {

class WireWriter {
 public:
  WireWriter& Varint(std::uint32_t field, std::uint64_t value);
  WireWriter& Signed(std::uint32_t field, std::int32_t value);  // int32: sign-extended to 64 bits
  WireWriter& Text(std::uint32_t field, std::string_view text);
  WireWriter& Packed(std::uint32_t field, const std::vector<std::uint32_t>& values);
  const std::string& bytes() const { return bytes_; }

 private:
  void Raw(std::uint64_t value);
  std::string bytes_;
};

// The last varint and string of each field number; fails with std::invalid_argument on bytes
// that are not a message.
struct WireFields {
  std::map<std::uint32_t, std::uint64_t> varints;
  std::map<std::uint32_t, std::string> texts;

  static WireFields Read(std::string_view bytes);
  std::uint64_t VarintOr(std::uint32_t field, std::uint64_t fallback) const;
  std::string TextOr(std::uint32_t field, std::string fallback) const;
};

}  // namespace tilehaven::devserver
