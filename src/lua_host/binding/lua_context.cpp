// The per-state context: registry installation, class lookup and plain classes.
#include "lua_host/binding/lua_context.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/frame_pump.h"
#include "lua_host/binding/frame_wait.h"
#include "lua_host/binding/lua_object.h"

namespace tilehaven::lua {
namespace {

// Ties one LuaContext to a Lua state through a registry entry whose key is the address of
// kContextKey, and keeps the maps that lead from C++ types and Lua names to ClassInfo records.
// Install has to run first: until then Find returns null and Of throws. Classes enter through
// AddClass, either under a Lua name or as plain ones that PlainClass makes on demand. At shutdown,
// event handlers are cleared and close hooks run from containers that were emptied beforehand.
char kContextKey;

// "OrvoABManager::InitializeOperation" -> "OrvoABManager.InitializeOperation"
std::string ReadableTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string_view name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::string dotted;
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool scope = name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':';
    dotted += scope ? '.' : name[i];
    // Skips the second colon of a "::" pair: "A::B" becomes "A.B", while a single ':' is copied as
    // it is.
    i += scope ? 1 : 0;
  }
  // `name` may be a view into this buffer, so it is freed only after the loop. free() accepts the
  // null of a failed demangling.
  std::free(demangled);
  return dotted;
}

}  // namespace

LuaContext::LuaContext(lua_State* state)
    : state_(state), coroutines_(std::make_unique<CoroutineScheduler>(*this)), beats_(std::make_unique<FrameBeats>()) {}

LuaContext::~LuaContext() = default;

void LuaContext::Install(lua_State* L, const std::shared_ptr<LuaContext>& self) {
  self->self_ = self;
  lua_pushlightuserdata(L, &kContextKey);
  lua_pushlightuserdata(L, self.get());
  lua_rawset(L, LUA_REGISTRYINDEX);
}

LuaContext* LuaContext::Find(lua_State* L) noexcept {
  lua_pushlightuserdata(L, &kContextKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // lua_touserdata gives null for the nil of a missing entry, so a state without Install yields
  // nullptr.
  auto* context = static_cast<LuaContext*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return context;
}

LuaContext& LuaContext::Of(lua_State* L) {
  LuaContext* context = Find(L);
  if (context == nullptr) throw std::logic_error("this lua_State has no binding layer: create it through LuaState");
  return *context;
}

ClassInfo* LuaContext::FindClass(const std::type_info& type) const {
  auto at = byType_.find(std::type_index(type));
  return at == byType_.end() ? nullptr : at->second;
}

ClassInfo* LuaContext::FindClass(const std::string& luaName) const {
  if (auto at = byName_.find(luaName); at != byName_.end()) return at->second;
  // The stored pointer is null for a short name that two classes share, so an ambiguous name reads
  // like an unknown one.
  if (auto at = byShortName_.find(luaName); at != byShortName_.end()) return at->second;
  return nullptr;
}

ClassInfo& LuaContext::AddClass(std::unique_ptr<ClassInfo> info) {
  ClassInfo& added = *info;
  auto [at, inserted] = byType_.emplace(std::type_index(*added.type), &added);
  if (!inserted && !at->second->plain)
    throw std::logic_error("class " + added.luaName + " is registered twice (already as " + at->second->luaName + ")");
  // A registered class takes over from a plain one of the same type. The plain record stays in
  // classes_, so objects already pushed with it keep a valid `cls`.
  at->second = &added;
  if (!added.plain) {
    if (!byName_.emplace(added.luaName, &added).second) throw std::logic_error("two classes are registered as " + added.luaName);
    // "X.Op" gives "Op". Without a dot, rfind returns npos, npos + 1 wraps to 0, and the whole
    // name is used.
    std::string shortName = added.luaName.substr(added.luaName.rfind('.') + 1);
    auto [shortAt, fresh] = byShortName_.emplace(shortName, &added);
    if (!fresh) shortAt->second = nullptr;  // ambiguous: only the full name finds either
  }
  classes_.push_back(std::move(info));
  return added;
}

std::vector<const ClassInfo*> LuaContext::classes() const {
  std::vector<const ClassInfo*> all;
  all.reserve(classes_.size());
  for (const auto& info : classes_) all.push_back(info.get());
  return all;
}

ClassInfo& LuaContext::PlainClass(const std::type_info& type,
                                  std::shared_ptr<const tilehaven::WaitObject> (*waitObject)(void*, const LuaObject&),
                                  bool (*gone)(void*)) {
  // For a type that is already known, `waitObject` and `gone` are ignored.
  if (ClassInfo* known = FindClass(type)) return *known;
  auto info = std::make_unique<ClassInfo>();
  info->waitObject = waitObject;
  info->gone = gone;
  info->context = this;
  info->type = &type;
  info->luaName = info->fullName = ReadableTypeName(type);
  info->plain = true;
  ClassInfo& added = AddClass(std::move(info));
  CreateInstanceMetatable(state_, added);
  return added;
}

BoundFunction& LuaContext::Own(std::unique_ptr<BoundFunction> function) {
  functions_.push_back(std::move(function));
  // The vector holds pointers, so this reference stays valid when the vector grows.
  return *functions_.back();
}

PropertyEntry& LuaContext::Own(std::unique_ptr<PropertyEntry> property) {
  properties_.push_back(std::move(property));
  return *properties_.back();
}

void LuaContext::ClearEventSlots() {
  // The map is emptied before the loop, so a Clear() that touches eventSlots cannot disturb the
  // iteration.
  auto slots = std::move(eventSlots);
  eventSlots.clear();
  for (auto& [event, slot] : slots) {
    if (auto live = slot.lock()) live->Clear();
  }
}

void LuaContext::RunCloseHooks() {
  auto hooks = std::move(closeHooks_);
  closeHooks_.clear();
  // A hook added while these run lands in the emptied closeHooks_ and is not part of this pass.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

}  // namespace tilehaven::lua
