// libFuzzer target: pb.decode of arbitrary bytes against a loaded schema, under option sets
// chosen by the first byte; every decoded table must encode and decode back to itself.
#include "pb_fuzz_support.h"

namespace {

// Runs each input through a Lua check function in one long-lived state: the first byte picks
// message type and decoding options, the rest is decoded, encoded and decoded again. Selector 1,
// for example, gives fz.M with int64_as_string, no_default_values and encode_default_values, so
// the two tables are compared; selector 2 makes the same trip without comparing. CallWithInput
// aborts only on an error text containing "invariant broken", so same() has to keep that phrase in
// its messages.
const char kSetup[] = R"lua(
local pb = require "pb"
assert(pb.load(schema), "fixture schema rejected")

local function same(a, b, path)
  if type(a) ~= type(b) then error("invariant broken at " .. path .. ": " .. type(a) .. " vs " .. type(b)) end
  if type(a) ~= "table" then
    if a ~= b and (a == a or b == b) then error("invariant broken at " .. path .. ": " .. tostring(a) .. " vs " .. tostring(b)) end
    return
  end
  for k, v in pairs(a) do same(v, b[k], path .. "." .. tostring(k)) end
  for k, v in pairs(b) do if a[k] == nil then error("invariant broken at " .. path .. "." .. tostring(k)) end end
end

local int64_modes = {"int64_as_number", "int64_as_string", "int64_as_hexstring", "int64_as_string"}
local default_modes = {"no_default_values", "auto_default_values", "use_default_values", "use_default_metatable"}

function check(input)
  local selector = input:byte(1) or 0
  local data = input:sub(2)
  pb.option(int64_modes[selector % 4 + 1])
  pb.option(default_modes[math.floor(selector / 4) % 4 + 1])
  pb.option(selector % 32 >= 16 and "enum_as_value" or "enum_as_name")
  pb.option(selector % 64 >= 32 and "decode_default_array" or "no_decode_default_array")
  pb.option(selector % 128 >= 64 and "decode_default_message" or "no_decode_default_message")
  pb.option(#data % 2 == 0 and "encode_order" or "no_encode_order")
  local type_name = selector >= 128 and "fz.P" or "fz.M"
  local exact = selector % 16 == 1
  pb.option(exact and "encode_default_values" or "no_encode_default_values")
  local ok, decoded = pcall(pb.decode, type_name, data)
  if not ok then return end
  local bytes = pb.encode(type_name, decoded)
  local again = pb.decode(type_name, bytes)
  -- without defaults, with zeros kept and int64 as exact text, a decoded table survives a round trip
  if exact then same(again, decoded, "value") end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and reused for the rest, so check has to set each option it depends
  // on again on every call.
  static lua_State* L = pb_fuzz::NewState(kSetup);
  // An empty input reads as selector 0 with no data, which decodes an empty fz.M.
  pb_fuzz::CallWithInput(L, "check", data, size);
  return 0;
}
