// Engine.AndroidJavaClass: static calls on the Android side's classes, as Lua makes them to
// reach the SDKs (login, payment). Off Android every call is an error, as on the desktop.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/services/android_bridge.h"

namespace tilehaven::lua {

void RegisterEngineAndroid(lua_State* L) {
  Class<AndroidJavaClass>(L, "Engine.AndroidJavaClass")
      .Constructor<std::string>()
      .ReadOnly("className", &AndroidJavaClass::className)
      .Method(
          "CallStatic", [](AndroidJavaClass& java, const std::string& method) { java.CallStatic(method); },
          [](AndroidJavaClass& java, const std::string& method, const std::string& text) { java.CallStatic(method, text); });
}

}  // namespace tilehaven::lua
