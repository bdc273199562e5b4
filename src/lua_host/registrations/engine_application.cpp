// Engine.Application and Engine.RuntimePlatform.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/services/application.h"

namespace tilehaven::lua {

// Gives Lua the running platform and the application-wide settings as static members, so a script
// needs no instance. The platform enum is filled first, then the class whose platform member is
// read against it. Frame rate and sleep timeout can be written, through their setters; Quit may be
// called without its argument, which is then 0.
void RegisterEngineApplication(lua_State* L) {
  Enum<RuntimePlatform> platforms(L, "Engine.RuntimePlatform");
  // Each Lua name comes from RuntimePlatformName, so the two cannot drift apart. A new platform
  // must be added to this list to get a name in Lua.
  for (RuntimePlatform platform :
       {RuntimePlatform::LinuxPlayer, RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::WindowsPlayer,
        RuntimePlatform::OSXPlayer, RuntimePlatform::LinuxEditor, RuntimePlatform::WindowsEditor, RuntimePlatform::OSXEditor}) {
    platforms.Value(RuntimePlatformName(platform), platform);
  }
  Class<Application>(L, "Engine.Application")
      .StaticReadOnly("platform", &Application::platform)
      .StaticReadOnly("isEditor", &Application::isEditor)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::SetTargetFrameRate)
      .StaticProperty("sleepTimeout", &Application::sleepTimeout, &Application::SetSleepTimeout)
      .StaticReadOnly("deviceUniqueIdentifier", &Application::deviceUniqueIdentifier)
      .StaticReadOnly("productName", &Application::productName)
      .StaticReadOnly("version", &Application::version)
      .Static("OpenURL", &Application::OpenURL)
      .Static("Quit", WithDefaults(&Application::Quit, 0));
}

}  // namespace tilehaven::lua
