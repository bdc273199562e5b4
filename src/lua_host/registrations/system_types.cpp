// The language library's types that make sense in Lua, in the module System: date-times, time
// spans, addresses, and lists, arrays and dictionaries of Lua values.
#include "lua_host/registrations/system_types.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/script_collections.h"
#include "platform/util/date_time.h"
#include "platform/web/uri.h"

namespace tilehaven::lua {

// Binds dates, time spans, URIs and three collections of Lua values under System names, and adds
// the two conversions the collections need. ScriptKey carries a Lua value as a key into C++ and
// back; LuaValueList carries a row of values out to Lua as a table. Both specialisations must
// stand before the registration code, because C++ requires them to be declared before the first
// use that would instantiate the general template. Date and span arithmetic returns new shared
// objects and leaves its operands as they were.
template <>
struct LuaValue<ScriptKey> {
  static constexpr const char* kLuaTypeName = "any";
  // Accepts everything but nil and an absent argument, so false and 0 are valid keys.
  static bool Is(lua_State* L, int index) { return !lua_isnoneornil(L, index); }
  // Records the Lua type and then only the part that belongs to that type. The type keeps
  // look-alikes apart: the number 1 gives LUA_TNUMBER with number 1, the string "1" gives
  // LUA_TSTRING with text "1".
  static ScriptKey Get(lua_State* L, int index) {
    ScriptKey key;
    key.type = lua_type(L, index);
    switch (key.type) {
      // Integer and float spellings meet here: 1 and 1.0 both give the same number.
      case LUA_TNUMBER: key.number = lua_tonumber(L, index); break;
      case LUA_TBOOLEAN: key.number = lua_toboolean(L, index); break;
      // The length comes from Lua because a string may hold zero bytes: "a\0b" keeps its 3 bytes,
      // where a plain C string copy would stop after 1. The bytes are copied because the pointer
      // belongs to Lua and is good only while the string is alive there.
      case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        key.text.assign(text, size);
        break;
      }
      // Neither case has a break, so they rely on ThrowExpected to leave the function; returning
      // would run on into the identity case.
      case LUA_TNIL:
      case LUA_TNONE: detail::ThrowExpected(L, index, "a key (nil is none)");
      // Tables, functions and other objects are told apart by address, not by content: two tables
      // that both hold {1} give two different keys.
      default: key.identity = lua_topointer(L, index); break;
    }
    // Keeps the Lua value itself beside the extracted parts, since a table can't be pushed back
    // from its address alone. Copies of the key share the one reference.
    key.value = std::make_shared<LuaRef>(L, index);
    return key;
  }
  // Gives back the value the key was made from. It needs key.value to be set, as Get does, so a
  // key built by other code must fill it too.
  static void Push(lua_State* L, const ScriptKey& key) { key.value->Push(L); }
};

// Works in one direction only: there is no Get, and Is refuses everything, so the type can be a
// result but not an argument. The list holds pointers to the values, not copies, so it must be
// pushed before the collection they point into changes.
template <>
struct LuaValue<LuaValueList> {
  static constexpr const char* kLuaTypeName = "{any}";
  static bool Is(lua_State*, int) { return false; }
  static void Push(lua_State* L, const LuaValueList& list) {
    // The size only reserves room for the array part. An empty list gives an empty table, not nil,
    // so scripts can loop over the result without a check.
    lua_createtable(L, static_cast<int>(list.values.size()), 0);
    // Lua sequences start at 1, so three values land at 1, 2 and 3. lua_rawseti pops the value it
    // stores, which puts the table back on top and makes -2 right for the next round.
    int position = 1;
    for (const LuaRef* value : list.values) {
      value->Push(L);
      lua_rawseti(L, -2, position++);
    }
  }
};

namespace {

void RegisterTimes(lua_State* L) {
  // The names carry no numbers, so their order is what ties them to DateTimeKind and must follow
  // the enum.
  Enum<DateTimeKind>(L, "System.DateTimeKind").Values({"Unspecified", "Utc", "Local"});
  // The constructors differ by argument count: one is ticks, three are h, m, s with 0 days, four
  // add days in front, and five add milliseconds at the end. So 90 alone means 90 ticks; ninety
  // seconds is FromSeconds(90). CompareTo returns -1, 0 or 1.
  Class<TimeSpan>(L, "System.TimeSpan")
      .Constructor([](std::int64_t ticks) { return std::make_shared<TimeSpan>(ticks); })
      .Constructor([](int h, int m, int s) { return std::make_shared<TimeSpan>(0, h, m, s); })
      .Constructor([](int d, int h, int m, int s) { return std::make_shared<TimeSpan>(d, h, m, s); })
      .Constructor([](int d, int h, int m, int s, int ms) { return std::make_shared<TimeSpan>(d, h, m, s, ms); })
      .Static("FromMilliseconds", [](double n) { return std::make_shared<TimeSpan>(TimeSpan::FromUnits(n, kTicksPerMillisecond)); })
      .Static("FromSeconds", [](double n) { return std::make_shared<TimeSpan>(TimeSpan::FromUnits(n, kTicksPerSecond)); })
      .Static("FromMinutes", [](double n) { return std::make_shared<TimeSpan>(TimeSpan::FromUnits(n, kTicksPerMinute)); })
      .Static("FromHours", [](double n) { return std::make_shared<TimeSpan>(TimeSpan::FromUnits(n, kTicksPerHour)); })
      .Static("FromDays", [](double n) { return std::make_shared<TimeSpan>(TimeSpan::FromUnits(n, kTicksPerDay)); })
      .ReadOnly("Ticks", &TimeSpan::ticks)
      .ReadOnly("Days", &TimeSpan::days)
      .ReadOnly("Hours", &TimeSpan::hours)
      .ReadOnly("Minutes", &TimeSpan::minutes)
      .ReadOnly("Seconds", &TimeSpan::seconds)
      .ReadOnly("Milliseconds", &TimeSpan::milliseconds)
      .ReadOnly("TotalDays", [](const TimeSpan& t) { return t.total(kTicksPerDay); })
      .ReadOnly("TotalHours", [](const TimeSpan& t) { return t.total(kTicksPerHour); })
      .ReadOnly("TotalMinutes", [](const TimeSpan& t) { return t.total(kTicksPerMinute); })
      .ReadOnly("TotalSeconds", [](const TimeSpan& t) { return t.total(kTicksPerSecond); })
      .ReadOnly("TotalMilliseconds", [](const TimeSpan& t) { return t.total(kTicksPerMillisecond); })
      .Method("Add", [](const TimeSpan& a, const TimeSpan& b) { return std::make_shared<TimeSpan>(a + b); })
      .Method("Subtract", [](const TimeSpan& a, const TimeSpan& b) { return std::make_shared<TimeSpan>(a - b); })
      .Method("Negate", [](const TimeSpan& a) { return std::make_shared<TimeSpan>(-a); })
      .Method("CompareTo", [](const TimeSpan& a, const TimeSpan& b) { return a < b ? -1 : (a == b ? 0 : 1); })
      .Method("Equals", [](const TimeSpan& a, const TimeSpan& b) { return a == b; })
      .Method("ToString", &TimeSpan::ToString)
      .ToString(&TimeSpan::ToString);

  // Puts a DateTime value into a new shared object, the same form the constructors return. The
  // lambdas below capture it by value because they outlive this function; a reference to it would
  // dangle.
  auto made = [](DateTime time) { return std::make_shared<DateTime>(time); };
  // Now, UtcNow and Today are bound as functions, not as stored values, so that the clock is read
  // when a script asks. The Add methods return a new time, so a call whose result is dropped
  // changes nothing. Subtract picks its form by argument: another DateTime gives the TimeSpan
  // between the two, a TimeSpan gives an earlier or later DateTime. FromTicks without a kind uses
  // Unspecified.
  Class<DateTime>(L, "System.DateTime")
      .Constructor([](int y, int m, int d) { return std::make_shared<DateTime>(y, m, d); })
      .Constructor([](int y, int m, int d, int h, int mi, int s) { return std::make_shared<DateTime>(y, m, d, h, mi, s); })
      .Constructor([](int y, int m, int d, int h, int mi, int s, int ms) { return std::make_shared<DateTime>(y, m, d, h, mi, s, ms); })
      .Constructor([](int y, int m, int d, int h, int mi, int s, int ms, DateTimeKind kind) {
        // Of the constructors, only this eight-argument form lets a script state the kind.
        return std::make_shared<DateTime>(y, m, d, h, mi, s, ms, kind);
      })
      .StaticReadOnly("Now", [made] { return made(DateTime::Now()); })
      .StaticReadOnly("UtcNow", [made] { return made(DateTime::UtcNow()); })
      .StaticReadOnly("Today", [made] { return made(DateTime::Now().date()); })
      .Static("FromUnixTimeSeconds", [made](double seconds) { return made(DateTime::FromUnixTimeSeconds(seconds)); })
      .Static("FromTicks", WithDefaults([made](std::int64_t ticks, DateTimeKind kind) { return made(DateTime::FromTicks(ticks, kind)); },
                                        DateTimeKind::Unspecified))
      .ReadOnly("Ticks", &DateTime::ticks)
      .ReadOnly("Kind", &DateTime::kind)
      .ReadOnly("Year", &DateTime::year)
      .ReadOnly("Month", &DateTime::month)
      .ReadOnly("Day", &DateTime::day)
      .ReadOnly("Hour", &DateTime::hour)
      .ReadOnly("Minute", &DateTime::minute)
      .ReadOnly("Second", &DateTime::second)
      .ReadOnly("Millisecond", &DateTime::millisecond)
      .ReadOnly("DayOfWeek", &DateTime::dayOfWeek)
      .ReadOnly("DayOfYear", &DateTime::dayOfYear)
      .ReadOnly("Date", [made](const DateTime& t) { return made(t.date()); })
      .Method("Add", [made](const DateTime& t, const TimeSpan& span) { return made(t + span); })
      .Method("AddMilliseconds", [made](const DateTime& t, double n) { return made(t + TimeSpan::FromUnits(n, kTicksPerMillisecond)); })
      .Method("AddSeconds", [made](const DateTime& t, double n) { return made(t + TimeSpan::FromUnits(n, kTicksPerSecond)); })
      .Method("AddMinutes", [made](const DateTime& t, double n) { return made(t + TimeSpan::FromUnits(n, kTicksPerMinute)); })
      .Method("AddHours", [made](const DateTime& t, double n) { return made(t + TimeSpan::FromUnits(n, kTicksPerHour)); })
      .Method("AddDays", [made](const DateTime& t, double n) { return made(t + TimeSpan::FromUnits(n, kTicksPerDay)); })
      .Method(
          "Subtract", [](const DateTime& a, const DateTime& b) { return std::make_shared<TimeSpan>(a - b); },
          [made](const DateTime& t, const TimeSpan& span) { return made(t - span); })
      .Method("CompareTo", [](const DateTime& a, const DateTime& b) { return a < b ? -1 : (a == b ? 0 : 1); })
      .Method("Equals", [](const DateTime& a, const DateTime& b) { return a == b; })
      .Method("ToUniversalTime", [made](const DateTime& t) { return made(t.ToUniversalTime()); })
      .Method("ToLocalTime", [made](const DateTime& t) { return made(t.ToLocalTime()); })
      .Method("ToUnixTimeSeconds", &DateTime::ToUnixTimeSeconds)
      .Method(
          "ToString", [](const DateTime& t) { return t.ToString(); }, [](const DateTime& t, const std::string& f) { return t.ToString(f); })
      .ToString([](const DateTime& t) { return t.ToString(); });
}

void RegisterUri(lua_State* L) {
  // One text is a whole address; a Uri followed by a text resolves the second against the first.
  // The parts have no setters, so a different address means a new object. ToString and AbsoluteUri
  // run the same function and give the same text.
  Class<Uri>(L, "System.Uri")
      .Constructor([](const std::string& text) { return std::make_shared<Uri>(text); })
      .Constructor([](const Uri& base, const std::string& relative) { return std::make_shared<Uri>(base, relative); })
      .Static("EscapeDataString", [](const std::string& text) { return Uri::EscapeDataString(text); })
      .Static("UnescapeDataString", [](const std::string& text) { return Uri::UnescapeDataString(text); })
      .Static("IsWellFormedUriString", [](const std::string& text) { return Uri::IsWellFormed(text); })
      .ReadOnly("AbsoluteUri", &Uri::absoluteUri)
      .ReadOnly("Scheme", &Uri::scheme)
      .ReadOnly("Host", &Uri::host)
      .ReadOnly("Port", &Uri::port)
      .ReadOnly("IsDefaultPort", &Uri::isDefaultPort)
      .ReadOnly("AbsolutePath", &Uri::absolutePath)
      .ReadOnly("PathAndQuery", &Uri::pathAndQuery)
      .ReadOnly("Query", &Uri::query)
      .ReadOnly("Fragment", &Uri::fragment)
      .ReadOnly("UserInfo", &Uri::userInfo)
      .ReadOnly("Segments", &Uri::segments)
      .ReadOnly("IsFile", &Uri::isFile)
      .Method("ToString", &Uri::absoluteUri)
      .ToString(&Uri::absoluteUri);
}

void RegisterCollections(lua_State* L) {
  // The vector is filled from the script's argument for this call alone, so it can be moved into
  // the list. Later assignments to the script's own table don't reach the list; ToTable goes the
  // other way.
  Class<ScriptList>(L, "System.List")
      .Constructor<>()
      .Constructor([](std::vector<LuaRef> values) { return std::make_shared<ScriptList>(std::move(values)); })
      .ReadOnly("Count", &ScriptList::count)
      .Method("Get", &ScriptList::Get)
      .Method("Set", &ScriptList::Set)
      .Method("Add", &ScriptList::Add)
      .Method("Insert", &ScriptList::Insert)
      .Method("RemoveAt", &ScriptList::RemoveAt)
      .Method("Remove", &ScriptList::Remove)
      .Method("Clear", &ScriptList::Clear)
      .Method("IndexOf", &ScriptList::IndexOf)
      .Method("Contains", &ScriptList::Contains)
      .Method("ToTable", &ScriptList::ToTable);
  // A number sets the length and a table supplies the elements: 3 asks for three places, {3} makes
  // one element. No method to add or remove is bound, unlike the list. The written return type on
  // Get keeps the result a reference, where a plain lambda would return a copy.
  Class<ScriptArray>(L, "System.Array")
      .Constructor([](int length) { return std::make_shared<ScriptArray>(length); })
      .Constructor([](std::vector<LuaRef> values) { return std::make_shared<ScriptArray>(std::move(values)); })
      .ReadOnly("Length", &ScriptArray::length)
      .Method("Get", [](const ScriptArray& a, int i) -> const LuaRef& { return a.Get(i); })
      .Method("Set", [](ScriptArray& a, int i, LuaRef v) { a.Set(i, std::move(v)); })
      .Method("IndexOf", [](const ScriptArray& a, const LuaRef& v) { return a.IndexOf(v); })
      .Method("ToTable", [](const ScriptArray& a) { return a.ToTable(); });
  // Keys and Values are wrapped in LuaValueList so that its Push turns them into a plain table.
  // Each read builds a new table, so a script may remove entries while it walks the keys it got.
  Class<ScriptDictionary>(L, "System.Dictionary")
      .Constructor<>()
      .ReadOnly("Count", &ScriptDictionary::count)
      .ReadOnly("Keys", [](const ScriptDictionary& d) { return LuaValueList{d.keys()}; })
      .ReadOnly("Values", [](const ScriptDictionary& d) { return LuaValueList{d.values()}; })
      .Method("Add", &ScriptDictionary::Add)
      .Method("Set", &ScriptDictionary::Set)
      .Method("Get", &ScriptDictionary::Get)
      .Method("ContainsKey", &ScriptDictionary::ContainsKey)
      .Method("Remove", &ScriptDictionary::Remove)
      .Method("Clear", &ScriptDictionary::Clear);
}

}  // namespace

// Comes right after the Engine table in the shell's order, so classes bound later can use these
// types.
void RegisterSystemTypes(lua_State* L) {
  RegisterTimes(L);
  RegisterUri(L);
  RegisterCollections(L);
}

}  // namespace tilehaven::lua
