// HttpManager for Lua: the global static class with Post and OpenUrl.
#include "lua_host/registrations/http_manager_binding.h"

#include "lua_host/binding/class_builder.h"
#include "net/HttpManager.h"
#include "platform/web/web_request.h"

namespace tilehaven::lua {

void RegisterHttpManager(lua_State* L) {
  Class<HttpManager>(L, "HttpManager").Constructor<>().Static("Post", &HttpManager::Post).Static("OpenUrl", &HttpManager::OpenUrl);
}

}  // namespace tilehaven::lua
