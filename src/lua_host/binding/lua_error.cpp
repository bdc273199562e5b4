// LuaError: message and traceback of a failed protected call.
#include "lua_host/binding/lua_error.h"

#include <utility>

namespace tilehaven::lua {

namespace {
std::string Joined(const std::string& message, const std::string& traceback) {
  return traceback.empty() ? message : message + "\n" + traceback;
}
}  // namespace

LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(Joined(message, traceback)), message_(std::move(message)), traceback_(std::move(traceback)) {}

}  // namespace tilehaven::lua
