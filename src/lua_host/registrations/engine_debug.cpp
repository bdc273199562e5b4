// Engine.Debug: the host console log.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/services/console_log.h"

namespace tilehaven::lua {

// Gives Lua three static functions, one per level of the console log. Each takes its argument as
// DisplayText and passes on only the text.
void RegisterEngineDebug(lua_State* L) {
  Class<ConsoleLog>(L, "Engine.Debug")
      .Static("Log", [](const DisplayText& message) { ConsoleLog::Log(message.text); })
      .Static("LogWarning", [](const DisplayText& message) { ConsoleLog::Warning(message.text); })
      .Static("LogError", [](const DisplayText& message) { ConsoleLog::Error(message.text); });
}

}  // namespace tilehaven::lua
