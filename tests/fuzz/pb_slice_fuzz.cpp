// libFuzzer target: pb.slice unpacking, levels and pb.buffer packing with fuzzed formats and data.
// The first byte gives the format length; the format follows, then the data.
#include "pb_fuzz_support.h"

namespace {

const char kSetup[] = R"lua(
local slice = require "pb.slice"
local buffer = require "pb.buffer"

function check(input)
  local length = (input:byte(1) or 0) % 24
  local format = input:sub(2, 1 + length)
  local data = input:sub(2 + length)
  pcall(slice.unpack, data, format, 1, 2, -1, 3, 0, 5, -7)
  local s = slice.new(data, 1 + length % 3)
  for i = 1, 4 do
    pcall(s.unpack, s, format, 2, -1, 1, 0, 3)
    if not pcall(s.enter, s) then pcall(s.enter, s, -3, -1) end
    s:level(-1)
    s:level(1)
    if #s < 0 then error("invariant broken: negative slice length") end
  end
  pcall(s.leave, s, length % 6)
  s:result()
  s:tohex(2, -2)
  pcall(buffer.pack, format, 1, data, -1, "#18446744073709551615", true, 0.5, slice.new(data), 300)
  local b = buffer.new(data)
  pcall(b.pack, b, format, #data % 7, data, 2^40)
  b:result(-3)
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = pb_fuzz::NewState(kSetup);
  pb_fuzz::CallWithInput(L, "check", data, size);
  return 0;
}
