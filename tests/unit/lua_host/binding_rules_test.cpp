// The naming and access rules of the binding surface, on small classes registered by the test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua_fixture.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/class_registry.h"
#include "lua_host/binding/surface_description.h"
#include "lua_host/registrations/operation_record_binding.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

using lua::Class;
using lua::Enum;
using lua::WithDefaults;

// Scripts see this class as the global Counter. Its members give the builder one case each of
// overloaded constructors, an overloaded method, plain fields, a computed property, a static
// function and a static field.
struct Counter : std::enable_shared_from_this<Counter> {
  Counter() = default;
  explicit Counter(int start) : value(start) {}
  Counter(std::string name, int start) : value(start), label(std::move(name)) {}
  int value = 0;
  std::string label;
  // Returns the new total, so a script can check the effect and the result with one call.
  int Add(int amount) { return value += amount; }
  // Shares the Lua name Add with the method above and has a default of 1 for b. On a value of 5,
  // c:Add(3) gives 8 and not 9, so the exact one-argument form wins over the one completed by a
  // default.
  int AddTwo(int a, int b) { return value += a + b; }
  std::string Describe(const std::string& prefix) const { return prefix + label; }
  // Registered as a getter without a setter, so scripts read it like a field and an assignment
  // raises the read-only message.
  double doubled() const { return value * 2.0; }
  static double Sum(double a, double b) { return a + b; }
  // One value for the whole process, which SetUp does not reset. Tests that check it assign it
  // first, so a new test should not count on finding 7.
  static inline int instances = 7;
};

// Inherits through Base<Counter>(), which is how Lua reaches Add, value, Sum and instances on it
// without their being registered again.
struct LimitedCounter : Counter {
  int limit = 10;
};

// Pool-like statics: the overload and default rules.
std::string Spawn(const std::string& project, const std::string& bundle, const std::string& asset, Counter* parent, int maxCount) {
  // Puts all five arguments into the text, so a test can read which ones the script gave and which
  // came from defaults. A null parent is legal and prints as "none".
  return project + "/" + bundle + "/" + asset + " parent=" + (parent ? parent->label : "none") + " max=" + std::to_string(maxCount);
}
// Bound together with ClearView under the one Lua name ClearPool, where the number of arguments
// picks the form.
std::string ClearProject(const std::string& project) { return "cleared " + project; }
std::string ClearView(const std::string& project, const std::string& view) { return "cleared " + project + "/" + view; }
// Has a single form without defaults, so mismatches get the precise messages: the argument count,
// or the number and type of the bad argument.
std::string PoolName(const std::string& bundle, const std::string& asset) { return bundle + "_" + asset; }

// ExtractLocalZip is the one value SetUp does not register, which leaves 4 as a valid number
// without a name in Lua.
enum class UpdateType { Update = 0, Download = 1, DownloadZip = 2, ExtractLocal = 3, ExtractLocalZip = 4, DontNeedUpdate = 5, Error = 6 };

// Passes itself to its base template, so the generic instance carries this class's name and
// becomes a Lua class of its own next to this one.
class LoadAssetRequest : public OrvoABManager::CustomAsyncOperation<LoadAssetRequest> {
 public:
  std::string asset = "none";
};

// A component belongs to its scene object, so Lua can still hold one after the object is
// destroyed. The tests on destroyed objects build on that.
class Marker : public Component {
 public:
  // The Lua text form does not use this name: tostring gives "Holder (Test.Marker)", with the
  // registered class name.
  std::string typeName() const override { return "Marker"; }
  int hits = 0;
};

// SetUp leaves this class unregistered on purpose of the tests that pass it through Lua as a plain
// object; the lazy registration test registers it on its own state.
struct Opaque {
  int secret = 42;
};

class BindingRulesTest : public test::LuaTest {
 protected:
  // The base SetUp comes first because the registrations need the state that lua->state() returns.
  void SetUp() override {
    LuaTest::SetUp();
    lua_State* L = lua->state();
    // The surface listing test expects the callable forms and then the typed members, each in the
    // order of this chain. Adding, moving or retyping a member here means changing that list too;
    // the constant kMax has no line in it.
    Class<Counter>(L, "Counter")
        .Constructor<>()
        .Constructor<int>()
        .Constructor<std::string, int>()
        .Method("Add", &Counter::Add, WithDefaults(&Counter::AddTwo, 1))
        .Method("Describe", &Counter::Describe)
        .Field("value", &Counter::value)
        .Field("label", &Counter::label)
        .ReadOnly("doubled", &Counter::doubled)
        .Static("Sum", &Counter::Sum)
        .StaticField("instances", &Counter::instances)
        .Constant("kMax", 10);
    Class<LimitedCounter>(L, "Test.LimitedCounter").Base<Counter>().Constructor<>().Field("limit", &LimitedCounter::limit);
    // An empty local type that merely gives the builder something to hang the static functions on.
    // No constructor is registered for it, and the listing shows no New.
    struct PoolTag {};
    // Defaults fill the trailing parameters: two values for the five of Spawn give parent = nil
    // and maxCount = 20, and the three names stay required.
    Class<PoolTag>(L, "Test.Pool")
        .Static("Spawn", WithDefaults(&Spawn, nullptr, 20))
        .Static("ClearPool", &ClearProject, &ClearView)
        .Static("PoolName", &PoolName)
        .Static("MakeOpaque", [] { return std::make_shared<Opaque>(); })
        .Static("Reveal", [](const std::shared_ptr<Opaque>& opaque) { return opaque->secret; });
    // The IntToEnum test needs 4 to stay unnamed, so adding ExtractLocalZip here would break it.
    Enum<UpdateType>(L, "OrvoABManager.UpdateType")
        .Value("Update", UpdateType::Update)
        .Value("Download", UpdateType::Download)
        .Value("DownloadZip", UpdateType::DownloadZip)
        .Value("ExtractLocal", UpdateType::ExtractLocal)
        .Value("DontNeedUpdate", UpdateType::DontNeedUpdate)
        .Value("Error", UpdateType::Error);
    // Supplies the generic base that the next class names in Base. The request itself registers
    // just asset, so isDone, progress and completed reach scripts through this base.
    lua::RegisterOperationRecord<LoadAssetRequest>(L, "OrvoABManager.LoadAssetRequest");
    Class<LoadAssetRequest>(L, "OrvoABManager.LoadAssetRequest")
        .Base<OrvoABManager::CustomAsyncOperation<LoadAssetRequest>>()
        .Constructor<>()
        .ReadOnly("asset", &LoadAssetRequest::asset);
    Class<Component>(L, "Test.Component").Property("enabled", &Component::enabled, &Component::SetEnabled);
    // Touch is a lambda taking the object by reference, yet scripts call it with a colon like a
    // member function. It returns the count after the increment, so the first call gives 1.
    Class<Marker>(L, "Test.Marker").Base<Component>().Field("hits", &Marker::hits).Method("Touch", [](Marker& m) { return ++m.hits; });
  }
};

// Dots in a registered name become nested tables. In a generic instance's name the brackets and
// the inner dot turn into underscores, giving one identifier a script can write; constructor
// errors still show the form with angle brackets.
TEST_F(BindingRulesTest, ClassesSitUnderTheirNamespacesAndGenericInstancesUnderTheirGenericName) {
  EXPECT_EQ(Eval<std::string>("type(Counter)"), "table") << "a class without namespace is a global";
  EXPECT_EQ(Eval<std::string>("type(Test.LimitedCounter)"), "table");
  EXPECT_EQ(Eval<std::string>("tostring(OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest)"),
            "OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest");
  EXPECT_EQ(Eval<std::string>("type(OrvoABManager.LoadAssetRequest)"), "table");
  // The request and the enumeration are registered separately under OrvoABManager, so the later
  // one must add to the existing table and not replace it.
  EXPECT_EQ(Eval<std::string>("type(OrvoABManager.UpdateType)"), "table") << "namespaces merge";
}

TEST_F(BindingRulesTest, StaticsMethodsAndPropertiesAreReachedTheirOwnWay) {
  // The value goes 5, then 8 after Add(3), then 10 after Add(1, 1). Both value and doubled are
  // read before 100 is assigned, hence 10 and 20.
  Run(R"(
    c = Counter.New(5)
    sum = Counter.Sum(1.5, 2)
    added = c:Add(3)
    addedTwo = c:Add(1, 1)
    value = c.value
    doubled = c.doubled
    c.value = 100
    Counter.instances = 9
  )");
  EXPECT_EQ(lua->Get<double>("sum"), 3.5);
  EXPECT_EQ(lua->Get<int>("added"), 8);
  EXPECT_EQ(lua->Get<int>("addedTwo"), 10);
  EXPECT_EQ(lua->Get<int>("value"), 10);
  EXPECT_EQ(lua->Get<double>("doubled"), 20.0);
  EXPECT_EQ(Eval<int>("c.value"), 100);
  // Read from C++, which shows that the script's assignment reached the C++ static and did not
  // just leave an entry in a Lua table.
  EXPECT_EQ(Counter::instances, 9);
  EXPECT_EQ(Eval<int>("Counter.kMax"), 10);
  EXPECT_EQ(Eval<int>("Counter.New().value"), 0);
  EXPECT_EQ(Eval<std::string>("Counter.New('box', 2):Describe('a ')"), "a box");
}

// Instance members are reported as "property 'x' of Class", while constants and enumeration values
// on a class table are reported without the word "property".
TEST_F(BindingRulesTest, ReadOnlyMembersRefuseAssignment) {
  EXPECT_EQ(ErrorOf("Counter.New().doubled = 3"), "property 'doubled' of Counter is read-only");
  EXPECT_EQ(ErrorOf("Counter.kMax = 3"), "'kMax' of Counter is read-only");
  // isDone comes from the base, but the message names the class of the instance the script holds.
  EXPECT_EQ(ErrorOf("OrvoABManager.LoadAssetRequest.New().isDone = true"),
            "property 'isDone' of OrvoABManager.LoadAssetRequest is read-only");
  EXPECT_EQ(ErrorOf("OrvoABManager.UpdateType.Update = 1"), "'Update' of OrvoABManager.UpdateType is read-only");
  EXPECT_EQ(ErrorOf("Counter.New().nosuch = 1"), "'nosuch' is not a field or property of Counter");
  EXPECT_EQ(ErrorOf("Counter.New().Add = 1"), "cannot assign to method 'Add' of Counter");
  EXPECT_EQ(ErrorOf("Counter.New().value = 'x'"), "bad value for property 'value' of Counter (integer expected, got string 'x')");
  // The counterpart to the refusals: a writable field with a value of the right type raises
  // nothing.
  EXPECT_EQ(ErrorOf("Counter.New().label = 'fine'"), "(no error)");
}

TEST_F(BindingRulesTest, ClassTablesRefuseAssignmentsAsInstancesDo) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Covers names found on the class, names inherited from a base, the generated New and IntToEnum,
  // unknown names and a key that is no string. Errors name the table the script wrote to, so an
  // inherited Sum is reported under Test.LimitedCounter.
  const Case cases[] = {
      {"Counter.Sum = print", "cannot assign to method 'Sum' of Counter"},
      {"Counter.New = nil", "cannot assign to method 'New' of Counter"},
      {"Counter.Add = print", "cannot assign to method 'Add' of Counter"},
      {"Test.LimitedCounter.Sum = print", "cannot assign to method 'Sum' of Test.LimitedCounter"},
      {"OrvoABManager.UpdateType.IntToEnum = print", "cannot assign to method 'IntToEnum' of OrvoABManager.UpdateType"},
      {"Counter.nosuch = 1", "'nosuch' is not a field or property of Counter"},
      {"Test.Pool[1] = 1", "'1' is not a field or property of Test.Pool"},
      {"Test.LimitedCounter.instances = 3", "(no error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
  // The last row of the table assigned 3 through the derived class, and Counter's own static has
  // changed.
  EXPECT_EQ(Counter::instances, 3) << "an inherited static field is the base's";
  // 3 from the base and 2 from the derived class: both still call the C++ function after the
  // refused assignments.
  EXPECT_EQ(Eval<double>("Counter.Sum(1, 2) + Test.LimitedCounter.Sum(1, 1)"), 5.0) << "the statics are untouched";
  // Lua consults __newindex just for keys absent from the table. A member stored raw in the class
  // table could be overwritten without any check, so the table has to stay empty.
  EXPECT_TRUE(Eval<bool>("next(Counter) == nil and rawget(Counter, 'Sum') == nil")) << "a class table holds nothing itself";
}

TEST_F(BindingRulesTest, OverloadAndConstructorMismatchesRaiseTheFixedMessages) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Where several forms exist, or one with defaults, a mismatch gives the general "invalid
  // arguments" message. A single plain form says more: a wrong count is reported as a number, and
  // a wrong type names the argument's position. Constructors have their own wording, and a generic
  // class appears there with its angle brackets.
  const Case cases[] = {
      {"Test.Pool.Spawn(1, 2, 3)", "invalid arguments to method: Test.Pool.Spawn"},
      {"Test.Pool.Spawn('p', 'b')", "invalid arguments to method: Test.Pool.Spawn"},
      {"Test.Pool.ClearPool(5)", "invalid arguments to method: Test.Pool.ClearPool"},
      {"Counter.New():Add('x')", "invalid arguments to method: Counter.Add"},
      {"Test.Pool.PoolName('a', 'b', 'c')", "no overload for method takes '3' arguments"},
      {"Counter.New():Describe()", "no overload for method takes '0' arguments"},
      {"Counter.New('x')", "invalid arguments to ctor method: Counter.New"},
      {"OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest.New(1)",
       "invalid arguments to ctor method: OrvoABManager.CustomAsyncOperation<OrvoABManager.LoadAssetRequest>.New"},
      {"Test.Pool.PoolName('a', 2)", "bad argument #2 to 'Test.Pool.PoolName' (string expected, got number 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
}

TEST_F(BindingRulesTest, OmittedTrailingArgumentsTakeTheirDefaults) {
  EXPECT_EQ(Eval<std::string>("Test.Pool.Spawn('p', 'b', 'a')"), "p/b/a parent=none max=20");
  EXPECT_EQ(Eval<std::string>("Test.Pool.Spawn('p', 'b', 'a', Counter.New('root', 0))"), "p/b/a parent=root max=20");
  // An explicit nil still holds the parent's place, so 3 lands in maxCount and does not shift
  // forward.
  EXPECT_EQ(Eval<std::string>("Test.Pool.Spawn('p', 'b', 'a', nil, 3)"), "p/b/a parent=none max=3");
  EXPECT_EQ(Eval<std::string>("Test.Pool.ClearPool('hall', 'lobby')"), "cleared hall/lobby");
}

TEST_F(BindingRulesTest, TheSurfaceListingShowsEachFormWithItsTypesAndDefaults) {
  // Collects one line per callable form or typed member under the Lua class name. Comparing whole
  // lists makes the order part of the check and catches members that are missing or extra.
  std::map<std::string, std::vector<std::string>> signatures;
  for (const lua::ClassDescription& cls : lua::DescribeSurface(lua->state())) {
    for (const lua::MemberDescription& member : cls.members) {
      for (const lua::FormDescription& form : member.forms) signatures[cls.luaName].push_back(lua::FormSignature(member.name, form));
      // An empty type marks a member without a readable value type, which then adds no line here.
      if (!member.type.empty()) signatures[cls.luaName].push_back(member.name + ": " + member.type + (member.writable ? " rw" : " r"));
    }
  }
  // Spawn is a single form with its defaults written in, while ClearPool has a line for each
  // overload. Opaque has no Lua class in this test, so it is listed as "object".
  EXPECT_EQ(signatures["Test.Pool"],
            (std::vector<std::string>{"Spawn(string, string, string, Counter = nil, integer = 20): string", "ClearPool(string): string",
                                      "ClearPool(string, string): string", "PoolName(string, string): string", "MakeOpaque(): object",
                                      "Reveal(object): integer"}));
  EXPECT_EQ(signatures["Counter"],
            (std::vector<std::string>{"New(): Counter", "New(integer): Counter", "New(string, integer): Counter", "Add(integer): integer",
                                      "Add(integer, integer = 1): integer", "Describe(string): string", "Sum(number, number): number",
                                      "value: integer rw", "label: string rw", "doubled: number r", "instances: integer rw"}));
  // The named values leave no lines in this list, just the conversion function.
  EXPECT_EQ(signatures["OrvoABManager.UpdateType"], std::vector<std::string>{"IntToEnum(integer): OrvoABManager.UpdateType"});
}

TEST_F(BindingRulesTest, ALazyClassIsRegisteredTheFirstTimeAScriptNamesIt) {
  int registrations = 0;
  // The callback does the ordinary registration and counts its runs. The counter is captured by
  // reference, so it has to live as long as the callback can still be called.
  lua::RegisterLazily(lua->state(), "Test.LazyBox", [&registrations](lua_State* L) {
    ++registrations;
    Class<Opaque>(L, "Test.LazyBox").Constructor<>().Field("secret", &Opaque::secret);
  });
  // rawget bypasses the metatable and so can look without triggering the registration. Reading an
  // unknown name in the same namespace gives nil and does not trigger it either.
  EXPECT_TRUE(Eval<bool>("rawget(Test, 'LazyBox') == nil and Test.Missing == nil"));
  EXPECT_EQ(registrations, 0);
  // The first mention registers the class and the second finds it in place: 42 + 42 = 84 with one
  // run of the callback.
  EXPECT_EQ(Eval<int>("Test.LazyBox.New().secret + Test.LazyBox.New().secret"), 84);
  EXPECT_EQ(registrations, 1);
  EXPECT_TRUE(Eval<bool>("rawget(Test, 'LazyBox') ~= nil"));
  bool listedLazy = false;
  for (const lua::ClassDescription& cls : lua::DescribeSurface(lua->state()))
    listedLazy = listedLazy || (cls.luaName == "Test.LazyBox" && cls.lazy);
  // The description keeps its lazy mark even after the class has been registered.
  EXPECT_TRUE(listedLazy);
  // A name without a namespace is refused with an exception.
  EXPECT_THROW(lua::RegisterLazily(lua->state(), "Global", [](lua_State*) {}), std::logic_error);
  EXPECT_THROW(lua::RegisterLazily(lua->state(), "Test.LazyBox", [](lua_State*) {}), std::logic_error) << "the name is taken";
}

TEST_F(BindingRulesTest, EveryClassHasATextFormAndComponentsCompareByIdentity) {
  auto& object = SceneObject::Create("Holder");
  Marker& first = object.AddComponent<Marker>();
  Marker& second = object.AddComponent<Marker>();
  // The same pointer is set twice under different names, so a second push has to find the existing
  // userdata for the rawequal check to hold.
  lua->Set("first", &first);
  lua->Set("firstAgain", &first);
  lua->Set("second", &second);
  EXPECT_TRUE(Eval<bool>("first == firstAgain and rawequal(first, firstAgain)")) << "one userdata per object";
  // Both markers have the same class, owner and field values, so equality can't come from
  // comparing contents.
  EXPECT_FALSE(Eval<bool>("first == second"));
  EXPECT_EQ(Eval<std::string>("tostring(first)"), "Holder (Test.Marker)");
  // A class that is no component has no owner's name to show, so its text is the class name alone.
  EXPECT_EQ(Eval<std::string>("tostring(Counter.New())"), "Counter");
  EXPECT_EQ(Eval<std::string>("tostring(OrvoABManager.UpdateType.Download)"), "Download");
}

TEST_F(BindingRulesTest, EnumerationsAreReadOnlyTablesWithIntToEnum) {
  // Equality goes by value: the result of a conversion equals the registered constant with the
  // same number.
  EXPECT_TRUE(Eval<bool>("OrvoABManager.UpdateType.IntToEnum(1) == OrvoABManager.UpdateType.Download"));
  // Compares the result for 4 with each registered value. With no name to show, its text falls
  // back to the number, and ToInt returns the same 4.
  Run(R"(
    local T = OrvoABManager.UpdateType
    local four = T.IntToEnum(4)
    equalsNamed = false
    for _, name in ipairs({'Update', 'Download', 'DownloadZip', 'ExtractLocal', 'DontNeedUpdate', 'Error'}) do
      if four == T[name] then equalsNamed = true end
    end
    fourText = tostring(four)
    fourNumber = four:ToInt()
  )");
  EXPECT_FALSE(lua->Get<bool>("equalsNamed")) << "IntToEnum(4) equals none of the named values";
  EXPECT_EQ(lua->Get<std::string>("fourText"), "4");
  EXPECT_EQ(lua->Get<int>("fourNumber"), 4);
  // A fraction is refused and not cut down to 1, which would have been a valid value.
  EXPECT_EQ(ErrorOf("OrvoABManager.UpdateType.IntToEnum(1.5)"),
            "bad argument #1 to 'OrvoABManager.UpdateType.IntToEnum' (integer expected, got 1.5)");
}

TEST_F(BindingRulesTest, DerivedClassesSeeTheirBasesMembers) {
  // The code is wrapped in a function called on the spot, so that statements fit into one
  // expression. The value is 0 + 4 from the inherited Add, plus the derived limit of 10.
  EXPECT_EQ(Eval<int>("(function() local c = Test.LimitedCounter.New(); c:Add(4); return c.value + c.limit end)()"), 14);
  EXPECT_EQ(Eval<double>("Test.LimitedCounter.Sum(1, 1)"), 2.0) << "statics are inherited";
  Run("request = OrvoABManager.LoadAssetRequest.New()");
  EXPECT_EQ(Eval<std::string>("tostring(request.isDone) .. ' ' .. request.progress .. ' ' .. request.asset"), "false 0 none");
}

TEST_F(BindingRulesTest, MembersOfMissingOrDestroyedObjectsRaiseTheNilIndexError) {
  auto& object = SceneObject::Create("Doomed");
  Marker& marker = object.AddComponent<Marker>();
  lua->Set("marker", &marker);
  // Shows that the method works on the live object, so the errors below can be put down to its
  // destruction.
  EXPECT_EQ(Eval<int>("marker:Touch()"), 1);
  // From here on the test goes through Lua alone, since the C++ references no longer name a live
  // object.
  DestroyImmediate(object);
  // Reading, writing and calling all name the member that was asked for, and a nil self gives the
  // same message as a destroyed object.
  EXPECT_EQ(ErrorOf("local x = marker.hits"), "attempt to index hits on a nil value");
  EXPECT_EQ(ErrorOf("marker.hits = 3"), "attempt to index hits on a nil value");
  EXPECT_EQ(ErrorOf("marker:Touch()"), "attempt to index Touch on a nil value");
  EXPECT_EQ(ErrorOf("Test.Marker.Touch(nil)"), "attempt to index Touch on a nil value");
  // Taking the text of a destroyed object does not raise, so scripts can still print it.
  EXPECT_EQ(Eval<std::string>("tostring(marker)"), "null");
}

TEST_F(BindingRulesTest, AFinalizerCalledFromAScriptLeavesTheObjectReadingAsDestroyed) {
  auto& object = SceneObject::Create("Holder");
  lua->Set("marker", &object.AddComponent<Marker>());
  // Runs the finalizer by hand on an object and on a component. The last call passes a userdata
  // without a metatable, which the finalizer must recognise as foreign and leave alone.
  Run(R"(
    counter = Counter.New(3)
    getmetatable(counter).__gc(counter)
    getmetatable(marker).__gc(marker)
    getmetatable(counter).__gc(newproxy(false))
  )");
  EXPECT_EQ(ErrorOf("local x = counter.value"), "attempt to index value on a nil value");
  EXPECT_EQ(ErrorOf("marker:Touch()"), "attempt to index Touch on a nil value");
  // Closing the state inside the test brings the second finalizer run here, so it must cope with
  // an object already released.
  lua.reset();  // the collector finalizes both again
}

TEST_F(BindingRulesTest, MetamethodsCalledDirectlyOnForeignValuesRaiseInsteadOfReadingThem) {
  auto& object = SceneObject::Create("Holder");
  lua->Set("marker", &object.AddComponent<Marker>());
  // Takes Counter's raw metamethods, which a script can call with any value as the first argument.
  // They have to check the object's class before reading it as a Counter.
  Run("counter = Counter.New(3); index = getmetatable(counter).__index; newindex = getmetatable(counter).__newindex");
  EXPECT_EQ(ErrorOf("local x = index(marker, 'value')"), "property 'value' of Counter is not a member of Test.Marker");
  EXPECT_EQ(ErrorOf("newindex(marker, 'value', 1)"), "property 'value' of Counter is not a member of Test.Marker");
  // A userdata from newproxy(false) has no metatable, so no class can be named for it, and the
  // error is the one for a missing object.
  EXPECT_EQ(ErrorOf("local x = index(newproxy(false), 'value')"), "attempt to index value on a nil value");
  EXPECT_EQ(ErrorOf("newindex(newproxy(false), 'value', 1)"), "attempt to index value on a nil value");
  EXPECT_EQ(Eval<int>("index(counter, 'value')"), 3);
}

TEST_F(BindingRulesTest, ARequestsCompletedHandlerRunsWhenTheRequestCompletesInCpp) {
  auto request = std::make_shared<LoadAssetRequest>();
  request->asset = "tiles";
  // Lua and the test share one request, so the later Completed() call in C++ acts on the object
  // whose handler the script sets.
  lua->Set("request", request);
  Run(R"(
    calls = 0
    request.completed = function(r) calls = calls + 1; seen = r.asset; same = rawequal(r, request) end
    replaced = request.completed
  )");
  EXPECT_TRUE(Eval<bool>("type(replaced) == 'function'"));
  // Replaces the first handler before the request completes. If handlers added up, calls would end
  // at 11; with replacement it is 10.
  Run("request.completed = function(r) calls = calls + 10; seen = r.asset .. '!' end");
  // The handler has run by the time this returns, since the checks below read its results at once.
  request->Completed();
  EXPECT_EQ(lua->Get<int>("calls"), 10) << "assigning replaces the Lua handler";
  EXPECT_EQ(lua->Get<std::string>("seen"), "tiles!");
  EXPECT_TRUE(Eval<bool>("request.isDone"));
}

TEST_F(BindingRulesTest, UnregisteredClassesTravelAsPlainObjects) {
  Run("opaque = Test.Pool.MakeOpaque()");
  EXPECT_EQ(Eval<int>("Test.Pool.Reveal(opaque)"), 42) << "Lua can hold it and pass it back";
  // Reading an unknown member gives nil, while assigning to one raises, as for registered classes.
  EXPECT_TRUE(Eval<bool>("opaque.secret == nil")) << "its members are not reachable";
  // Without a Lua name the message uses the C++ type name, with dots in place of the double
  // colons.
  EXPECT_EQ(ErrorOf("opaque.secret = 1"), "'secret' is not a field or property of tilehaven.(anonymous namespace).Opaque");
  // Being an object is not enough: the argument's type is checked, and the message names both the
  // expected and the given class.
  EXPECT_EQ(ErrorOf("Test.Pool.Reveal(Counter.New())"),
            "bad argument #1 to 'Test.Pool.Reveal' (tilehaven.(anonymous namespace).Opaque expected, got Counter)");
}

}  // namespace
}  // namespace tilehaven
