// The module System through a real Lua state: date-times, time spans, addresses, lists,
// arrays and dictionaries of Lua values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "lua_fixture.h"

namespace tilehaven {
namespace {

// Runs Lua scripts against the System module and compares what they compute with fixed strings.
// Each script leaves its results in Lua globals, which Eval reads back after Run, while ErrorOf
// captures the message of a call that must fail. SetUp switches the process to a zone eight hours
// ahead of UTC, and TearDown puts the old zone back, so the expected local times hold on every
// machine.
class SystemTypesTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    // A fixed zone with an offset, so that local and UTC differ and the test does not depend
    // on where it runs.
    const char* zone = std::getenv("TZ");
    // Copied before setenv runs, because changing the environment may invalidate the pointer that
    // getenv returned.
    savedZone = zone != nullptr ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "Asia/Shanghai", 1);
    // The C library rereads TZ here; setenv alone need not affect later local-time conversions.
    tzset();
  }
  void TearDown() override {
    if (hadZone) {
      setenv("TZ", savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The zone belongs to the whole process, so the restored value must be applied before other
    // tests run.
    tzset();
    ShellLuaTest::TearDown();
  }
  std::string savedZone;
  // Tells an unset TZ from one set to an empty string, since savedZone is empty in both cases.
  bool hadZone = false;
};

TEST_F(SystemTypesTest, DateTimesAndTimeSpansCountTicksOnTheCalendar) {
  Run(R"(
    local D, T = System.DateTime, System.TimeSpan
    leap = D.New(2024, 2, 28, 23, 30, 0):AddHours(1)
    text = leap:ToString() .. ' | ' .. leap:ToString("yy/M/d h:mm tt '第'd'天'") .. ' | ' .. leap.DayOfWeek .. ' ' .. leap.DayOfYear
    span = D.New(2025, 1, 1):Subtract(D.New(2024, 12, 30, 12, 0, 0))
    spanText = tostring(span) .. ' ' .. span.TotalHours .. ' ' .. span.Days .. ' ' .. span.Hours
    parts = tostring(T.New(1, 2, 3, 4, 5)) .. ' ' .. tostring(T.FromSeconds(-90.5)) .. ' ' .. T.FromMinutes(1.5).TotalSeconds
    utc = D.FromUnixTimeSeconds(0)
    zones = tostring(utc) .. ' ' .. tostring(utc.Kind) .. ' ' .. tostring(utc:ToLocalTime()) .. ' ' ..
            D.New(1970, 1, 1, 8, 0, 0, 0, System.DateTimeKind.Local):ToUnixTimeSeconds()
    order = D.New(2024, 1, 1):CompareTo(D.New(2023, 12, 31)) .. ' ' .. tostring(D.New(2024, 1, 1):Equals(D.New(2024, 1, 1))) .. ' ' ..
            tostring(D.New(2024, 1, 1) == D.New(2024, 1, 1))
    local now, utcNow = D.Now, D.UtcNow
    nowOffset = math.floor(now:Subtract(utcNow).TotalHours + 0.5)
  )");
  // 23:30 on 28 February plus one hour is 00:30 on the 29th, a Thursday (4) and day 31 + 29 = 60.
  // The h format shows hour 0 as 12 AM.
  EXPECT_EQ(Eval<std::string>("text"), "2024-02-29 00:30:00 | 24/2/29 12:30 AM 第29天 | 4 60");
  // From noon on 30 December to midnight on 1 January is 36 hours: TotalHours gives the whole
  // span, Hours only the 12 left after one full day.
  EXPECT_EQ(Eval<std::string>("spanText"), "1.12:00:00 36 1 12");
  // A fraction prints with seven digits, so 5 ms becomes .0050000. The sign stands once in front
  // of the whole span.
  EXPECT_EQ(Eval<std::string>("parts"), "1.02:03:04.0050000 -00:01:30.5000000 90");
  EXPECT_EQ(Eval<std::string>("zones"), "1970-01-01 00:00:00 Utc 1970-01-01 08:00:00 0");
  EXPECT_EQ(Eval<std::string>("order"), "1 true false") << "distinct objects; Equals compares the moments";
  // The two clocks are read one after the other, so the script rounds to the nearest hour.
  // Subtract compares the clock readings without converting their kinds; otherwise the result
  // would be about 0.
  EXPECT_EQ(Eval<int>("nowOffset"), 8);
  EXPECT_EQ(ErrorOf("System.DateTime.New(2023, 2, 29)"), "the year, month and day, or the time of day, do not name a real date-time");
  EXPECT_EQ(ErrorOf("System.DateTime.New(9999, 12, 31):AddDays(1)"), "the date-time is outside the years 1 to 9999");
}

TEST_F(SystemTypesTest, UrisAreTakenApartResolvedAndEscaped) {
  Run(R"(
    local U = System.Uri
    local u = U.New('https://user:pw@Hall.example.com/games/mahjong/room?id=7&seat=东#chat')
    parts = table.concat({u.Scheme, u.Host, u.Port, tostring(u.IsDefaultPort), u.AbsolutePath, u.Query, u.Fragment, u.UserInfo,
                          table.concat(u.Segments, ',')}, '|')
    local ws = U.New('ws://127.0.0.1:8080/game')
    ports = ws.Port .. ' ' .. tostring(ws.IsDefaultPort) .. ' ' .. U.New('wss://x.example/').Port
    relative = U.New(u, '../hzmj/rules.html').AbsoluteUri
    escaped = U.EscapeDataString('a b&c=麻') .. ' ' .. U.UnescapeDataString('a%20b%26c%3D%E9%BA%BB%zz')
    formed = tostring(U.IsWellFormedUriString('http://x/')) .. ' ' .. tostring(U.IsWellFormedUriString('no scheme'))
  )");
  // The query stops before the fragment and its non-ASCII character becomes lower-case percent
  // codes; each segment keeps its trailing slash.
  EXPECT_EQ(Eval<std::string>("parts"),
            "https|Hall.example.com|443|true|/games/mahjong/room|?id=7&seat=%e4%b8%9c|#chat|user:pw|/,games/,mahjong/,room");
  EXPECT_EQ(Eval<std::string>("ports"), "8080 false 443");
  // Resolving drops "room" and the base's query, then ".." removes "mahjong/"; the user info
  // stays.
  EXPECT_EQ(Eval<std::string>("relative"), "https://user:pw@Hall.example.com/games/hzmj/rules.html");
  // EscapeDataString writes upper-case codes, and unescaping leaves %zz alone because it is no hex
  // pair.
  EXPECT_EQ(Eval<std::string>("escaped"), "a%20b%26c%3D%E9%BA%BB a b&c=麻%zz");
  EXPECT_EQ(Eval<std::string>("formed"), "true false");
  EXPECT_EQ(ErrorOf("System.Uri.New('hall/room')"), "Invalid URI: the format of the URI could not be determined: hall/room");
}

TEST_F(SystemTypesTest, ListsArraysAndDictionariesHoldLuaValues) {
  Run(R"(
    local t = {}
    list = System.List.New({'east', 3, t})
    list:Add(nil)
    list:Insert(0, 'first')
    list:Remove(3)
    listed = list.Count .. ' ' .. list:Get(0) .. ' ' .. list:IndexOf(t) .. ' ' .. tostring(list:Contains('south')) .. ' ' .. #list:ToTable()

    arr = System.Array.New(3)
    arr:Set(1, 'mid')
    arrayed = arr.Length .. ' ' .. tostring(arr:Get(0)) .. ' ' .. arr:Get(1) .. ' ' .. System.Array.New({1, 2}).Length

    dict = System.Dictionary.New()
    dict:Add('hzmj', 'ws://a')
    dict:Add(7, t)
    dict:Add(t, 'by identity')
    dict:Set('hzmj', 'ws://b')
    dict:Remove(7)
    local keys = dict.Keys
    dicted = dict.Count .. ' ' .. dict:Get('hzmj') .. ' ' .. dict:Get(t) .. ' ' .. tostring(dict:Get({})) .. ' ' ..
             tostring(keys[1]) .. ' ' .. tostring(rawequal(keys[2], t)) .. ' ' .. tostring(dict:ContainsKey(7))
  )");
  // Remove takes a value, not an index: it drops the 3 and leaves first, east, t, nil, so t is
  // found at index 2.
  EXPECT_EQ(Eval<std::string>("listed"), "4 first 2 false 3") << "the nil element at the end is a hole in the table";
  EXPECT_EQ(Eval<std::string>("arrayed"), "3 nil mid 2");
  // Table keys match by identity, so a fresh {} finds nothing and Get returns nil.
  EXPECT_EQ(Eval<std::string>("dicted"), "2 ws://b by identity nil hzmj true false");
  EXPECT_EQ(ErrorOf("list:Get(4)"), "index 4 is outside the 4 elements (indices start at 0)");
  // Add refuses a key that is present, whereas Set in the script replaced its value.
  EXPECT_EQ(ErrorOf("dict:Add('hzmj', 1)"), "An item with the same key has already been added");
  EXPECT_EQ(ErrorOf("arr:Set(3, 1)"), "index 3 is outside the 3 elements (indices start at 0)");
}

}  // namespace
}  // namespace tilehaven
