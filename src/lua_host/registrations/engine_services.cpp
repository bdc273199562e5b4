// Engine services for scripts: screen, sleep time-out, random numbers, preferences, built-in
// resources and input.
#include <memory>
#include <string>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_assets.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/console_log.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"
#include "platform/services/random.h"
#include "platform/services/screen.h"

namespace tilehaven::lua {
namespace {

// Registers the small service classes of Engine, namely screen, random numbers, preferences,
// resources and input, mostly by forwarding straight to static functions of the platform. Lambdas
// appear where a default argument, a conversion or a report to the console is needed. This struct
// holds constants only and exists so that they have a C++ type to be registered under.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

void RegisterScreen(lua_State* L) {
  // The time-out is a field of Screen for scripts, but it is read from and written to Application.
  Class<Screen>(L, "Engine.Screen")
      .StaticReadOnly("width", &Screen::width)
      .StaticReadOnly("height", &Screen::height)
      .StaticProperty("sleepTimeout", &Application::sleepTimeout, &Application::SetSleepTimeout);
  Class<SleepTimeout>(L, "Engine.SleepTimeout")
      .Constant("NeverSleep", SleepTimeout::NeverSleep)
      .Constant("SystemSetting", SleepTimeout::SystemSetting);
}

void RegisterRandom(lua_State* L) {
  // Range has an int and a float overload under one name, so its address alone is ambiguous; the
  // casts pick both, with int listed first.
  Class<Random>(L, "Engine.Random")
      .Static("Range", static_cast<int (*)(int, int)>(&Random::Range), static_cast<float (*)(float, float)>(&Random::Range))
      .StaticReadOnly("value", &Random::value)
      .Static("InitState", &Random::InitState);
}

void RegisterPreferences(lua_State* L) {
  // The getters take an optional fallback: GetInt("coins") calls Preferences::GetInt("coins", 0),
  // and GetInt("coins", 5) passes the 5 on. The setters change values without calling Save, which
  // a script must call itself to learn whether writing worked.
  Class<Preferences>(L, "Engine.Preferences")
      .Static("GetString",
              WithDefaults([](const std::string& key, const std::string& fallback) { return Preferences::GetString(key, fallback); },
                           std::string()))
      .Static("SetString", [](const std::string& key, const std::string& value) { Preferences::SetString(key, value); })
      .Static("GetFloat", WithDefaults([](const std::string& key, float fallback) { return Preferences::GetFloat(key, fallback); }, 0.0f))
      .Static("SetFloat", [](const std::string& key, float value) { Preferences::SetFloat(key, value); })
      .Static("GetInt", WithDefaults([](const std::string& key, int fallback) { return Preferences::GetInt(key, fallback); }, 0))
      .Static("SetInt", [](const std::string& key, int value) { Preferences::SetInt(key, value); })
      .Static("HasKey", [](const std::string& key) { return Preferences::HasKey(key); })
      .Static("DeleteKey", [](const std::string& key) { Preferences::DeleteKey(key); })
      .Static("DeleteAll", &Preferences::DeleteAll)
      // true once written; a failure is a console warning with its cause, and the values stay set.
      .Static("Save", [] {
        Status saved = Preferences::Save();
        if (!saved) ConsoleLog::Warning(saved.error());
        return saved.ok();
      });
}

void RegisterResources(lua_State* L) {
  // Load has two forms. With a path alone the asset type is left open; with a Lua class as second
  // argument, AssetTypeOfClass turns that class into the type to load.
  Class<Resources>(L, "Engine.Resources")
      .Static(
          "Load", [](const std::string& path) { return Resources::Load(path); },
          [](const std::string& path, const LuaClass& type) { return Resources::Load(path, AssetTypeOfClass(type)); });
}

void RegisterInput(lua_State* L) {
  // Kept in a variable because the loops below add values between the chained calls.
  Enum<KeyCode> keys(L, "Engine.KeyCode");
  keys.Value("None", KeyCode::None)
      .Value("Backspace", KeyCode::Backspace)
      .Value("Tab", KeyCode::Tab)
      .Value("Return", KeyCode::Return)
      .Value("Escape", KeyCode::Escape)
      .Value("Space", KeyCode::Space);
  // Counts up from Alpha0, so the ten digit enumerators must be consecutive: digit 7 gives the
  // name "Alpha7" and the value Alpha0 + 7.
  for (int digit = 0; digit <= 9; ++digit)
    keys.Value("Alpha" + std::to_string(digit), static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + digit));
  // The Lua name is the capital letter, but the key's value is the code of the small one: for 'C',
  // 'C' - 'A' is 2, and 'a' + 2 is 99, the code of 'c'. This needs KeyCode to use those character
  // codes for its letters.
  for (char letter = 'A'; letter <= 'Z'; ++letter) keys.Value(std::string(1, letter), static_cast<KeyCode>(letter - 'A' + 'a'));
  keys.Value("Delete", KeyCode::Delete)
      .Value("UpArrow", KeyCode::UpArrow)
      .Value("DownArrow", KeyCode::DownArrow)
      .Value("RightArrow", KeyCode::RightArrow)
      .Value("LeftArrow", KeyCode::LeftArrow)
      .Value("Mouse0", KeyCode::Mouse0)
      .Value("Mouse1", KeyCode::Mouse1)
      .Value("Mouse2", KeyCode::Mouse2);

  // The questions about one key or button are functions; anyKey, anyKeyDown, inputString and
  // mousePosition take no argument and are read as fields.
  Class<Input>(L, "Engine.Input")
      .Static("GetKey", &Input::GetKey)
      .Static("GetKeyDown", &Input::GetKeyDown)
      .Static("GetKeyUp", &Input::GetKeyUp)
      .StaticReadOnly("anyKey", &Input::anyKey)
      .StaticReadOnly("anyKeyDown", &Input::anyKeyDown)
      .StaticReadOnly("inputString", &Input::inputString)
      .Static("GetMouseButton", &Input::GetMouseButton)
      .Static("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .Static("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .StaticReadOnly("mousePosition", &Input::mousePosition);
}

}  // namespace

void RegisterEngineServices(lua_State* L) {
  RegisterScreen(L);
  RegisterRandom(L);
  RegisterPreferences(L);
  RegisterResources(L);
  RegisterInput(L);
}

}  // namespace tilehaven::lua
