// Value conversion: numbers and 64-bit integers, texts and bytes, lists, records, callbacks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lua_fixture.h"
#include "lua_host/binding/class_builder.h"
#include "platform/scene_object.h"
#include "platform/vector3.h"

namespace tilehaven {
namespace {

using lua::Bytes;
using lua::Class;

// Holds what scripts hand over beyond the call itself, so a test can use it later from C++. The
// members are static, so the captureless lambdas in SetUp can reach them.
struct Probe {
  static inline std::function<void()> onTick;
  static inline std::function<void(double)> onVolume;
  static inline std::function<double(double, double)> combine;
  static inline lua::LuaTableRef kept;
};

class BindingValuesTest : public test::LuaTest {
 protected:
  // Registers one small function per conversion under V. Most return their argument nearly
  // unchanged, so a wrong result points to the conversion and not to the function.
  void SetUp() override {
    LuaTest::SetUp();
    struct Values {};
    Class<Values>(lua->state(), "V")
        .Static("Int", [](int value) { return value; })
        .Static("Int64", [](std::int64_t value) { return value; })
        .Static("UInt8", [](std::uint8_t value) { return value; })
        .Static("Twice64", [](std::int64_t value) { return value * 2; })
        .Static("Max64", [] { return INT64_MAX; })
        .Static("Exact", [] { return std::int64_t{1} << 53; })
        .Static("Bool", [](bool value) { return !value; })
        .Static("Length", [](const std::string& text) { return text.size(); })
        .Static("ByteSum",
                [](const Bytes& bytes) {
                  // The elements count as unsigned bytes: 1 + 2 + 255 gives 258, where a signed
                  // reading of the last byte would give 2.
                  int sum = 0;
                  for (auto b : bytes) sum += b;
                  return sum;
                })
        .Static("Bytes",
                [] {
                  return Bytes{0, 1, 255};
                })
        .Static("Sum",
                [](const std::vector<double>& values) {
                  double sum = 0;
                  for (double v : values) sum += v;
                  return sum;
                })
        .Static("Names",
                [] {
                  return std::vector<std::string>{"a", "b"};
                })
        .Static("Triple", [](const std::array<int, 3>& a) { return a[0] + a[1] + a[2]; })
        .Static("Maybe", [](std::optional<int> value) { return value ? *value : -1; })
        .Static("Shift",
                [](Vector3 v) {
                  // Changes x alone, so y and z show what the conversion made of the script's
                  // table.
                  return Vector3{v.x + 1, v.y, v.z};
                })
        .Static("OnTick", [](std::function<void()> f) { Probe::onTick = std::move(f); })
        .Static("OnVolume", [](std::function<void(double)> f) { Probe::onVolume = std::move(f); })
        .Static("Combiner", [] { return std::function<double(double, double)>([](double a, double b) { return a * b; }); })
        .Static("SetCombine", [](std::function<double(double, double)> f) { Probe::combine = std::move(f); })
        .Static("GetCombine", [] { return Probe::combine; })
        .Static("Keep", [](lua::LuaTableRef table) { Probe::kept = std::move(table); })
        .Static("Through", [](Handle<SceneObject> handle) { return handle; });
  }
  // The static slots outlive each test and may hold references into its Lua state. They are
  // emptied before the base tears the state down, and nothing carries over into the next test.
  void TearDown() override {
    Probe::onTick = nullptr;
    Probe::onVolume = nullptr;
    Probe::combine = nullptr;
    Probe::kept.Dispose();
    LuaTest::TearDown();
  }
};

TEST_F(BindingValuesTest, IntegerParametersRefuseFractionsAndOutOfRangeNumbers) {
  struct Case {
    const char* code;
    const char* message;
  };
  // 2^31 is whole but one above the int maximum, so its message gives the range, while 1.5 is
  // refused for not being an integer. Text is judged separately: '12x' is no integer, and twenty
  // nines are one but do not fit into 64 bits.
  const Case cases[] = {
      {"V.Int(1.5)", "bad argument #1 to 'V.Int' (integer expected, got 1.5)"},
      {"V.Int(2^31)", "bad argument #1 to 'V.Int' (integer in [-2147483648, 2147483647] expected, got 2147483648)"},
      {"V.UInt8(-1)", "bad argument #1 to 'V.UInt8' (integer in [0, 255] expected, got -1)"},
      {"V.Int('three')", "bad argument #1 to 'V.Int' (integer expected, got string 'three')"},
      {"V.Int64(2^63)",
       "bad argument #1 to 'V.Int64' (integer in [-9223372036854775808, 9223372036854775807] expected, got 9.2233720368547758e+18)"},
      {"V.Int64('12x')", "bad argument #1 to 'V.Int64' (integer expected, got string '12x')"},
      {"V.Int64('99999999999999999999')",
       "bad argument #1 to 'V.Int64' (integer text '99999999999999999999' is out of range [-2^63, 2^63))"},
      {"V.Bool(nil)", "bad argument #1 to 'V.Bool' (boolean expected, got nil)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
  EXPECT_EQ(Eval<int>("V.Int(-7)"), -7);
  EXPECT_EQ(Eval<int>("V.Int('3')"), 3) << "numeric strings convert, as in Lua's own libraries";
}

TEST_F(BindingValuesTest, SixtyFourBitIntegersBeyondTwoToTheFiftyThreeTravelAsExactText) {
  // Lua numbers here are doubles, which hold each integer exactly up to 2^53. Beyond that a result
  // is returned as decimal text.
  EXPECT_EQ(Eval<std::string>("type(V.Exact())"), "number") << "2^53 is still exact as a number";
  EXPECT_EQ(Eval<std::string>("V.Max64()"), "9223372036854775807");
  // 4503599627370497 is 2^52 + 1, and its double is 2^53 + 2, just past the limit, so the result
  // is text.
  EXPECT_EQ(Eval<std::string>("V.Twice64('4503599627370497')"), "9007199254740994");
  EXPECT_EQ(Eval<std::string>("V.Int64(V.Max64())"), "9223372036854775807") << "text results go back in exactly";
  EXPECT_EQ(Eval<double>("V.Twice64(21)"), 42.0);
}

TEST_F(BindingValuesTest, TextsAndByteBuffersKeepEveryByte) {
  // The doubled backslash leaves the escape to Lua, which makes a real zero byte. A length of 3
  // shows the text does not end there.
  EXPECT_EQ(Eval<int>("V.Length('a\\0b')"), 3);
  // Two characters of three bytes each.
  EXPECT_EQ(Eval<int>("V.Length('麻将')"), 6) << "texts are UTF-8 bytes";
  EXPECT_EQ(Eval<int>("V.ByteSum('\\1\\2\\255')"), 258);
  EXPECT_EQ(Eval<std::string>("(function() local b = V.Bytes(); return #b .. ':' .. b:byte(3) end)()"), "3:255");
  EXPECT_EQ(ErrorOf("V.ByteSum({1, 2})"), "bad argument #1 to 'V.ByteSum' (string (bytes) expected, got table)");
}

TEST_F(BindingValuesTest, ListsArraysOptionalsAndRecordsAreTables) {
  EXPECT_EQ(Eval<double>("V.Sum({1, 2, 3.5})"), 6.5);
  EXPECT_EQ(Eval<std::string>("table.concat(V.Names(), ',')"), "a,b");
  // The message counts elements from 1, as Lua does, and names the bad one within the argument.
  EXPECT_EQ(ErrorOf("V.Sum({1, 'x'})"), "bad argument #1 to 'V.Sum' (element 2: number expected, got string 'x')");
  EXPECT_EQ(Eval<int>("V.Triple({1, 2, 3})"), 6);
  // A fixed-size array needs exactly its number of elements here; two are not filled up to three.
  EXPECT_EQ(ErrorOf("V.Triple({1, 2})"), "bad argument #1 to 'V.Triple' (table of 3 elements expected, got table)");
  EXPECT_EQ(Eval<int>("V.Maybe(nil)"), -1);
  EXPECT_EQ(Eval<int>("V.Maybe(4)"), 4);
  // The missing z becomes 0, and x goes from 1 to 2, hence "2 2 0".
  EXPECT_EQ(Eval<std::string>("(function() local v = V.Shift({x = 1, y = 2}); return v.x .. ' ' .. v.y .. ' ' .. v.z end)()"), "2 2 0");
  EXPECT_EQ(ErrorOf("V.Shift({x = 'a'})"), "bad argument #1 to 'V.Shift' (field 'x': number expected, got string 'a')");
}

TEST_F(BindingValuesTest, HandlesKeepTheObjectsIdentity) {
  SceneObject& object = SceneObject::Create("Held");
  lua->Set("held", &object);
  EXPECT_TRUE(Eval<bool>("rawequal(V.Through(held), held)"));
  DestroyImmediate(object);
  // Nil is a valid empty handle and passes through, but a handle to a destroyed object is refused
  // below with its own wording.
  EXPECT_TRUE(Eval<bool>("V.Through(nil) == nil"));
  EXPECT_EQ(ErrorOf("V.Through(held)"),
            "bad argument #1 to 'V.Through' (tilehaven.SceneObject expected, got destroyed tilehaven.SceneObject)");
}

TEST_F(BindingValuesTest, LuaFunctionsBecomeCallbacksOfEachShape) {
  Run("ticks = 0; V.OnTick(function() ticks = ticks + 1 end); V.OnVolume(function(v) volume = v end)");
  // Called from C++ after the script that passed the functions has finished, so the callbacks must
  // keep them alive themselves.
  Probe::onTick();
  Probe::onTick();
  Probe::onVolume(0.25);
  EXPECT_EQ(lua->Get<int>("ticks"), 2);
  EXPECT_EQ(lua->Get<double>("volume"), 0.25);

  Run("V.SetCombine(function(a, b) return a + b end)");
  EXPECT_EQ(Probe::combine(2, 3), 5.0) << "results convert back";
  // Returning the callback must unwrap it; a fresh wrapper would behave the same but fail the
  // comparison.
  EXPECT_TRUE(Eval<bool>("(function() local f = function(a, b) return a - b end; V.SetCombine(f); return V.GetCombine() == f end)()"))
      << "a Lua callback pushed back is the original function";
  EXPECT_EQ(Eval<double>("V.Combiner()(6, 7)"), 42.0) << "C++ callbacks are callable from Lua";
  // A C++ callback checks its argument count as registered functions do.
  EXPECT_EQ(ErrorOf("V.Combiner()(6)"), "no overload for method takes '1' arguments");
}

TEST_F(BindingValuesTest, ReferencesPinValuesUntilDisposedAndKnowWhenTheirStateIsGone) {
  Run("V.Keep({score = 7})");

  // Nothing in Lua refers to the table any more, so a full collection would take it unless the
  // reference pins it.
  Run("collectgarbage('collect')");
  EXPECT_GT(Probe::kept.reference(), 0);
  EXPECT_FALSE(Probe::kept == nullptr);
  EXPECT_EQ(Probe::kept.Get<int>("score"), 7);
  Probe::kept.Set("score", 8);
  EXPECT_EQ(Probe::kept.Get<int>("score"), 8);

  // Moving hands over the pin and leaves the source empty, so just one of the two releases it.
  lua::LuaTableRef moved = std::move(Probe::kept);
  EXPECT_TRUE(Probe::kept == nullptr);
  moved.Dispose();
  EXPECT_LE(moved.reference(), 0);
  EXPECT_TRUE(moved == nullptr);

  Run("V.Keep({}); V.OnTick(function() end)");
  // Closes the state while a table reference and a callback still point into it. The reference
  // must then read as none and the callback must throw, since neither has a state left to use.
  // TearDown later clears both slots without a state.
  lua.reset();
  EXPECT_TRUE(Probe::kept == nullptr) << "a closed state leaves its references none";
  EXPECT_THROW(Probe::onTick(), std::logic_error);
}

}  // namespace
}  // namespace tilehaven
