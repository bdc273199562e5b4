// The edge cases of the binding surface, through the shell's own registrations, as one table
// of Lua cases. Cases whose class comes with work not merged yet are listed as waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_fixture.h"

namespace tilehaven {
namespace {

// Adds nothing of its own; the state and the shell's registrations come from the base fixture.
class BindingSurfaceTest : public test::ShellLuaTest {};

TEST_F(BindingSurfaceTest, TheEdgeCasesOfTheContractHoldThroughTheShellsRegistrations) {
  // Each case is a function and the value it should return, and a mismatch is collected so that
  // one run reports all of them. errorOf strips the leading "chunk:line: " from messages, and its
  // outer parentheses drop gsub's second result. The first Spawn case accepts any error except an
  // argument mismatch, since it tests the overload choice and not the spawning. registered() walks
  // the path with rawget, so it sees names already stored in the tables and triggers no metatable
  // lookup.
  Run(R"(
    local function errorOf(f, ...)
      local ok, e = pcall(f, ...)
      return ok and '(no error)' or (tostring(e):gsub('^[^:]*:%d+: ', ''))
    end
    local T = OrvoABManager.UpdateType
    local cases = {
      { name = 'ReadyRes with a number',
        run = function() return errorOf(OrvoABManager.AssetBundleManager.ReadyRes, 5) end,
        want = 'invalid arguments to method: OrvoABManager.AssetBundleManager.ReadyRes' },
      { name = 'IntToEnum(4) equals no named value',
        run = function()
          local four = T.IntToEnum(4)
          for _, name in ipairs({'Update', 'Download', 'DownloadZip', 'ExtractLocal', 'DontNeedUpdate', 'Error'}) do
            if four == T[name] then return 'equals ' .. name end
          end
          return tostring(four) .. ' ' .. four:ToInt() .. ' ' .. tostring(four == T.IntToEnum(4))
        end,
        want = '4 4 true' },
      { name = 'CurrentSpeed is read-only',
        run = function() return errorOf(function() OrvoABManager.ReadyResRequest.New().CurrentSpeed = 1 end) end,
        want = "property 'CurrentSpeed' of OrvoABManager.ReadyResRequest is read-only" },
      { name = 'message is writable',
        run = function()
          local result = OrvoABManager.CheckUpdateResult.New('hall')
          result.message = '需要更新'
          return result.message
        end,
        want = '需要更新' },
      { name = 'HEARTBEAT_PACKETS', needs = 'OrvoGameLuaFramework.WebSocketManager',
        run = function() return OrvoGameLuaFramework.WebSocketManager.HEARTBEAT_PACKETS end,
        want = 3119 },
      { name = 'Spawn with three names takes the defaults', needs = 'ObjectPoolManager',
        run = function()
          local pool = ObjectPoolManager.Instance
          local e = errorOf(pool.Spawn, pool, 'hall', 'pool', 'Card')
          return (e:find('invalid arguments') or e:find('no overload')) and e or 'matched'
        end,
        want = 'matched' },
      { name = 'Spawn takes a parent as its fourth argument', needs = 'ObjectPoolManager',
        run = function()
          local pool = ObjectPoolManager.Instance
          return errorOf(pool.Spawn, pool, 'hall', 'pool', 'Card', 'not a transform')
        end,
        want = 'invalid arguments to method: ObjectPoolManager.Spawn' },
    }
    local function registered(path)
      local at = _G
      for part in path:gmatch('[^.]+') do
        at = type(at) == 'table' and rawget(at, part) or nil
      end
      return at ~= nil
    end
    failures, waiting = {}, {}
    for _, case in ipairs(cases) do
      if case.needs and not registered(case.needs) then
        waiting[#waiting + 1] = case.name
      else
        local got = case.run()
        if got ~= case.want then failures[#failures + 1] = case.name .. ': got ' .. tostring(got) .. ', want ' .. tostring(case.want) end
      end
    end
  )");
  // Comparing with an empty list, not just a count, makes a failure print the names of the cases
  // with got and want.
  EXPECT_EQ(Eval<std::vector<std::string>>("failures"), std::vector<std::string>{});
  // A case whose class is not registered is put aside instead of run, and this line then fails the
  // test. Skipped cases can't pass unnoticed.
  EXPECT_EQ(Eval<std::vector<std::string>>("waiting"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tilehaven
