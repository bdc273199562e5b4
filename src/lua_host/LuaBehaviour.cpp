// LuaBehaviour: binding to the Lua class, the host events and the calls by name.
#include "lua_host/LuaBehaviour.h"

#include <stdexcept>
#include <utility>

#include "lua_host/LuaBundleClient.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/field_value.h"
#include "platform/physics/contact.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"
#include "platform/util/composite_format.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework {

using tilehaven::Format;
using tilehaven::lua::LuaFunctionRef;
using tilehaven::lua::LuaTableRef;

// Ties a scene component to an instance of a Lua class and passes host events on to it. Awake
// creates the instance table, fills in the configured scene references and caches the functions
// named here. Contact and frame events then take their function from that cache and call it with
// the table as first argument. Frame calls arrive through the UpdateManager lists, joined on
// enable and left on disable, so a function must be cached before the component is enabled to be
// called each frame. Cached calls are dropped once the bound host is no longer the current one.
const std::array<std::string_view, 20> LuaBehaviour::InitFunsctions = {"Awake",
                                                                       "Start",
                                                                       "OnEnable",
                                                                       "OnDisable",
                                                                       "OnDestroy",
                                                                       "Update",
                                                                       "LateUpdate",
                                                                       "FixedUpdate",
                                                                       "OnTriggerEnter",
                                                                       "OnTriggerStay",
                                                                       "OnTriggerExit",
                                                                       "OnTriggerEnter2D",
                                                                       "OnTriggerStay2D",
                                                                       "OnTriggerExit2D",
                                                                       "OnCollisionEnter",
                                                                       "OnCollisionStay",
                                                                       "OnCollisionExit",
                                                                       "OnCollisionEnter2D",
                                                                       "OnCollisionStay2D",
                                                                       "OnCollisionExit2D"};

namespace {

// By dimension (3D, 2D), then by contact kind.
constexpr std::string_view kContactFunctions[2][6] = {
    {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit", "OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
    {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D", "OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"}};

// A node that lacks the widget gives an empty value instead of an error, so one wrongly wired
// field does not stop the binding.
template <class Widget>
FieldValue WidgetOf(tilehaven::SceneObject& object) {
  Widget* widget = object.GetComponent<Widget>();
  return widget != nullptr ? FieldValue(static_cast<tilehaven::Component*>(widget)) : FieldValue();
}

}  // namespace

// ---- binding ------------------------------------------------------------------------------

void LuaBehaviour::Awake() {
  // Without both names there is no module to load, and the component stays unbound without a
  // warning.
  if (projectName.empty() || luaFileName.empty()) return;
  auto* host = dynamic_cast<LuaBundleClient*>(Game::luaClient.get());
  if (host == nullptr || host->LuaState() == nullptr) {
    tilehaven::ConsoleLog::Warning(
        Format("LuaBehaviour {0}: {1}:{2} stays unbound: the Lua host is not ready (it is once Main has returned)", name(), projectName,
               luaFileName));
    return;
  }
  try {
    Bind(*host);
  } catch (...) {
    // Any step of Bind can throw after host_ is set, so the partial table and cache are dropped
    // before the error goes on to the caller.
    Unbind();
    throw;
  }
  // This call stands outside the try block, so an error leaving it does not undo the finished
  // binding.
  CallFunction("Awake");
}

void LuaBehaviour::Bind(LuaBundleClient& host) {
  // The host comes first because MakeTable and InitTableFields reach the Lua state through it. The
  // fields are set before Awake calls into Lua, so the Lua function can already use them.
  host_ = &host;
  MakeTable();
  // These two entries are written before the configured fields, so a field named "transform" or
  // "gameObject" takes their place.
  table.Set("transform", &transform());
  table.Set("gameObject", &sceneObject());
  InitFields();
  InitTableFields();
  CacheFunctions();
}

// Lua's own require, so each class module loads once per state and is cached under its name.
void LuaBehaviour::MakeTable() {
  lua_State* L = host_->LuaState()->state();
  // The exits below, thrown errors included, leave values on the Lua stack; this guard puts the
  // stack back.
  tilehaven::lua::StackRestore restore(L);
  // Project "ui" with file "Shop" asks require for "ui:Shop".
  std::string module = Format("{0}:{1}", projectName, luaFileName);
  lua_pushliteral(L, "require");
  // A raw read bypasses any metatable on the globals table.
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) throw std::runtime_error("LuaBehaviour " + name() + ": the Lua global require is not a function");
  lua_pushlstring(L, module.data(), module.size());
  tilehaven::lua::ProtectedCall(L, 1, 1);
  LuaFunctionRef create;
  // A module that returns something other than a table leaves create null and ends in the same
  // error as a table without new.
  if (lua_istable(L, -1)) create = LuaTableRef(L, -1).GetFunction("new");
  if (create == nullptr) throw std::runtime_error(Format("LuaBehaviour {0}: the class module \"{1}\" has no function new", name(), module));
  table = create.Invoke<LuaTableRef>();
  if (table == nullptr) throw std::runtime_error(Format("LuaBehaviour {0}: new of \"{1}\" returned no table", name(), module));
}

void LuaBehaviour::InitFields() {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldInfo& field = fields[i];
    tilehaven::Transform* node = field.transform.get();
    if (field.name.empty() || node == nullptr) {
      // A bad entry is skipped with its index in the warning, and the remaining fields are still
      // set.
      tilehaven::ConsoleLog::Warning(Format("LuaBehaviour InitField {0} index:{1} name or transform is null!", name(), i));
      continue;
    }
    table.Set(field.name, GetFiledValue(node, field.type));
  }
}

void LuaBehaviour::InitTableFields() {
  // The global function class is needed only when field arrays are configured; without them its
  // absence is no error.
  if (table_fields.empty()) return;
  LuaFunctionRef makeTable = host_->LuaState()->GetFunction("class");
  if (makeTable == nullptr) {
    throw std::runtime_error(Format("LuaBehaviour {0}: field arrays need the Lua global function class, which is not defined", name()));
  }
  for (std::size_t i = 0; i < table_fields.size(); ++i) {
    const FieldsInfo& entry = table_fields[i];
    if (entry.name.empty() || entry.transforms.empty()) {
      tilehaven::ConsoleLog::Warning(Format("LuaBehaviour InitFields {0} index:{1} name or transform is null!", name(), i));
      continue;
    }
    LuaTableRef array = makeTable.Invoke<LuaTableRef>();
    if (array == nullptr) throw std::runtime_error("LuaBehaviour " + name() + ": the Lua global class returned no table");
    // The guard lives inside the loop, so each array is off the Lua stack before the next one is
    // built.
    lua_State* L = array.state();
    tilehaven::lua::StackRestore restore(L);
    array.Push(L);
    for (std::size_t j = 0; j < entry.transforms.size(); ++j) {
      tilehaven::lua::LuaValue<FieldValue>::Push(L, GetFiledValue(entry.transforms[j].get(), entry.type));
      // Lua arrays start at 1, so nodes 0, 1 and 2 land at 1, 2 and 3. The array lies just below
      // the pushed value, and the call pops that value, which leaves the array on top for the next
      // node.
      lua_rawseti(L, -2, static_cast<int>(j + 1));  // a missing node leaves nil at its index
    }
    table.Set(entry.name, array);
  }
}

void LuaBehaviour::CacheFunctions() {
  for (std::string_view functionName : InitFunsctions) {
    // Functions the class does not define are left out, so a later event for them finds nothing in
    // the cache and skips Lua.
    if (LuaFunctionRef function = table.GetFunction(functionName); function != nullptr) {
      functions.insert_or_assign(std::string(functionName), std::move(function));
    }
  }
}

// This has to cope with a half-finished binding, since Awake calls it whichever step of Bind
// failed, even before a table exists.
void LuaBehaviour::Unbind() {
  table.Dispose();
  functions.clear();
  host_ = nullptr;
}

FieldValue LuaBehaviour::GetFiledValue(tilehaven::Transform* fieldTrans, FieldType type) {
  // InitFields filters out missing nodes itself, but InitTableFields passes them on and relies on
  // this empty value.
  if (fieldTrans == nullptr) return {};
  tilehaven::SceneObject& object = fieldTrans->sceneObject();
  switch (type) {
    case FieldType::SceneObject: return &object;
    case FieldType::Text: return WidgetOf<tilehaven::Text>(object);
    case FieldType::Button: return WidgetOf<tilehaven::Button>(object);
    case FieldType::Dropdown: return WidgetOf<tilehaven::Dropdown>(object);
    case FieldType::Image: return WidgetOf<tilehaven::Image>(object);
    case FieldType::InputField: return WidgetOf<tilehaven::InputField>(object);
    case FieldType::LayoutGroup: return WidgetOf<tilehaven::LayoutGroup>(object);
    case FieldType::ScrollView: return WidgetOf<tilehaven::ScrollRect>(object);
    case FieldType::Slider: return WidgetOf<tilehaven::Slider>(object);
    case FieldType::Toggle: return WidgetOf<tilehaven::Toggle>(object);
    case FieldType::ToggleGroup: return WidgetOf<tilehaven::ToggleGroup>(object);
    case FieldType::Canvas: return WidgetOf<tilehaven::Canvas>(object);
    case FieldType::CanvasGroup: return WidgetOf<tilehaven::CanvasGroup>(object);
    case FieldType::HitTester: return WidgetOf<tilehaven::HitTester>(object);
    // Node leaves the switch for the return below, which hands out the transform itself; a value
    // outside the listed cases ends there too.
    case FieldType::Node: break;
  }
  return static_cast<tilehaven::Component*>(fieldTrans);
}

// ---- calls --------------------------------------------------------------------------------

const LuaFunctionRef* LuaBehaviour::Cached(std::string_view functionName) const {
  // The pointer leads into the cache itself. JoinFrameLists keeps it inside its callbacks, so an
  // entry must not be erased while the component is still in the frame lists.
  auto found = functions.find(functionName);
  return found != functions.end() ? &found->second : nullptr;
}

// The host bound to is the current one until its teardown clears that: no handle to lock on
// every frame call.
bool LuaBehaviour::HostAlive() const {
  LuaBundleClient* host = LuaBundleClient::current();
  // The stored pointer is only compared, and the state is read through the current host. When a
  // new host has taken over, behaviours bound to the earlier one stay silent.
  return host != nullptr && host == host_ && host->LuaState() != nullptr;
}

// The per-frame path: the function and the table come straight from the registry of the state
// that the function's reference checked to be open.
template <class... Args>
void LuaBehaviour::CallCached(const LuaFunctionRef* function, const Args&... args) const {
  // A null function means the class does not define it, which is normal and makes no call.
  if (function == nullptr || !HostAlive()) return;
  lua_State* L = function->state();
  // The two fixed slots are for the function and the table; a contact call with one argument asks
  // for three.
  if (L == nullptr || !lua_checkstack(L, 2 + static_cast<int>(sizeof...(Args)))) return;
  tilehaven::lua::StackRestore restore(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, function->reference());
  // Without a valid table reference nil is pushed as self, so the arguments after it keep their
  // positions.
  if (table.reference() > 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, table.reference());
  } else {
    lua_pushnil(L);
  }
  (tilehaven::lua::PushResult<const Args&>(L, args), ...);
  // The count includes self, so a contact event passes two arguments. No results are kept.
  tilehaven::lua::ProtectedCall(L, 1 + static_cast<int>(sizeof...(Args)), 0);
}

void LuaBehaviour::OnUIEventChange(const std::string& funcName) {
  if (!bound()) return;
  auto found = functions.find(funcName);
  if (found == functions.end()) {
    // The table is read only while the host is alive. A failed lookup is not stored, so the next
    // event with this name searches and warns again.
    LuaFunctionRef function = HostAlive() ? table.GetFunction(funcName) : LuaFunctionRef();
    if (function == nullptr) {
      tilehaven::ConsoleLog::Warning(Format("未在lua表:{0} 中查询到方法:{1}", luaFileName, funcName));
      return;
    }
    // From here on the name is served from the cache, so a function assigned to the same name in
    // Lua later is not picked up.
    found = functions.emplace(funcName, std::move(function)).first;
  }
  CallCached(&found->second);
}

bool LuaBehaviour::ShowOnSpawn() {
  if (!bound() || !HostAlive()) return false;
  // Unlike the cached functions, Show is looked up at each call, so a replacement made in Lua
  // takes effect. The result tells the caller whether there was a function to run.
  LuaFunctionRef show = table.GetFunction("Show");
  if (show == nullptr) return false;
  show.Call(table);
  return true;
}

// ---- host events --------------------------------------------------------------------------

void LuaBehaviour::OnEnable() {
  // Lua's OnEnable runs before the lists are joined, so if it throws, this call adds no frame
  // callbacks.
  CallFunction("OnEnable");
  JoinFrameLists();
}

void LuaBehaviour::Start() { CallFunction("Start"); }

void LuaBehaviour::OnDisable() {
  // The lists must be left even when Lua fails: they call this component.
  try {
    CallFunction("OnDisable");
  } catch (...) {
    LeaveFrameLists();
    throw;
  }
  LeaveFrameLists();
}

void LuaBehaviour::OnDestroy() {
  // The table is released whether or not the Lua call fails, and the error still reaches the
  // caller. Unlike Unbind, this leaves the cached functions and host_ in place.
  try {
    CallFunction("OnDestroy");
  } catch (...) {
    table.Dispose();
    throw;
  }
  table.Dispose();
}

void LuaBehaviour::OnContact(const tilehaven::ContactEvent& contact) {
  // The kind's numeric value is the column, so its enumerators must keep the order of the name
  // table. A 2D contact whose kind has the value 3 selects "OnCollisionEnter2D".
  std::string_view functionName =
      kContactFunctions[contact.dimension == tilehaven::PhysicsDimension::TwoD ? 1 : 0][static_cast<int>(contact.kind)];
  // Trigger functions receive the other collider, while collision functions receive the collision
  // record.
  if (contact.isTrigger()) {
    CallCached(Cached(functionName), contact.otherCollider);
  } else {
    CallCached(Cached(functionName), contact.collision);
  }
}

// Each entry checks that the component is still enabled: a pass runs the list it found when it
// began, so a behaviour disabled or destroyed earlier in the pass must not be called.
void LuaBehaviour::JoinFrameLists() {
  auto join = [this](tilehaven::CallbackList& list, std::string_view functionName, FrameList operation) {
    const LuaFunctionRef* function = Cached(functionName);
    // A class without this function adds no callback, so it costs nothing per frame.
    if (function == nullptr) return;
    // The function is looked up once, at joining, and the callback keeps the pointer. The
    // component and the operation form the key that LeaveFrameLists must repeat to take the entry
    // out again.
    list.Add(
        [this, function] {
          if (isActiveAndEnabled()) CallCached(function);
        },
        this, operation);
  };
  join(UpdateManager::onUpdate, "Update", kUpdate);
  join(UpdateManager::onLateUpdate, "LateUpdate", kLateUpdate);
  join(UpdateManager::onFixedUpdate, "FixedUpdate", kFixedUpdate);
}

void LuaBehaviour::LeaveFrameLists() {
  // All three removals run whatever the class defines, so they include lists that JoinFrameLists
  // skipped.
  UpdateManager::onUpdate.Remove(this, kUpdate);
  UpdateManager::onLateUpdate.Remove(this, kLateUpdate);
  UpdateManager::onFixedUpdate.Remove(this, kFixedUpdate);
}

}  // namespace OrvoGameLuaFramework
