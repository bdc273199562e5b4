// libFuzzer target: pb.load of arbitrary descriptor sets; a rejected set must leave the schema
// as it was and name an offset inside the data, and every type of an accepted one must be usable.
#include "pb_fuzz_support.h"

namespace {

const char kSetup[] = R"lua(
local pb = require "pb"

local function count_types()
  local n = 0
  for _ in pb.types() do n = n + 1 end
  return n
end

function check(input)
  pb.clear()
  assert(pb.load(schema), "fixture schema rejected")
  local before = count_types()
  local ok, offset = pb.load(input)
  if not ok then
    if type(offset) ~= "number" or offset < 1 or offset > #input + 1 then
      error("invariant broken: rejection offset " .. tostring(offset) .. " for " .. #input .. " bytes")
    end
    if count_types() ~= before then error("invariant broken: a rejected set changed the schema") end
    return
  end
  if offset ~= #input + 1 then error("invariant broken: accepted at offset " .. tostring(offset)) end
  for name, _, kind in pb.types() do
    for field in pb.fields(name) do pb.field(name, field) end
    if kind ~= "enum" then
      pb.defaults(name)
      -- a type may hold fields without a wire form, which raise; anything else must not crash
      pcall(pb.decode, name, "")
      pcall(pb.encode, name, {})
    end
  end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = pb_fuzz::NewState(kSetup);
  pb_fuzz::CallWithInput(L, "check", data, size);
  return 0;
}
