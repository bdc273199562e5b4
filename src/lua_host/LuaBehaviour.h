// LuaBehaviour: the component that gives a scene object its behaviour in a Lua class.
//
// A template sets the class (`projectName`, `luaFileName`) and the fields to hand it. When the
// component wakes it binds: it requires the module "{project}:{file}", calls its "new" for the
// instance table, puts the node ("transform"), its object ("gameObject"), the single fields and
// the field arrays (tables made by the Lua global "class") into the table, and caches the
// table's functions named in InitFunsctions, looked up once through the metatable. From then on
// host events call the cached functions with the table as the first argument; "Update",
// "LateUpdate" and "FixedUpdate" run inside UpdateManager's passes, joined on enable and left on
// disable. UI controls call any function of the table by name through OnUIEventChange.
//
// The Lua state is reached through Game::luaClient, which is set only once "Main" has returned:
// a component that wakes before that (an object made inside "Main") stays unbound, with a
// warning. Empty settings leave it unbound silently; an unbound component ignores every event.
// A class without "new", or field arrays without the global "class", fail the binding: the host
// reports the error and the component stays unbound.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lua_host/binding/lua_ref.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "pool/ISpawnShow.h"

namespace tilehaven {
class SceneObject;
class Transform;
}  // namespace tilehaven

namespace OrvoGameLuaFramework {

class LuaBundleClient;

// What a configured field receives for its node. Stored in templates, so the numbers are fixed;
// any other number is treated as Node.
enum class FieldType : std::int32_t {
  Node = 0,
  SceneObject = 1,
  Text = 2,
  Button = 3,
  Dropdown = 4,
  Image = 5,
  InputField = 6,
  LayoutGroup = 7,
  ScrollView = 8,
  Slider = 9,
  Toggle = 10,
  ToggleGroup = 11,
  Canvas = 12,
  CanvasGroup = 13,
  HitTester = 14,
};
// The names in numbering order, as templates may write them.
inline constexpr std::array<std::string_view, 15> kFieldTypeNames = {"Node",   "SceneObject", "Text",        "Button",      "Dropdown",
                                                                     "Image",  "InputField",  "LayoutGroup", "ScrollView",  "Slider",
                                                                     "Toggle", "ToggleGroup", "Canvas",      "CanvasGroup", "HitTester"};

struct FieldInfo {
  std::string name;
  FieldType type = FieldType::Node;
  tilehaven::Handle<tilehaven::Transform> transform;
};

struct FieldsInfo {
  std::string name;
  FieldType type = FieldType::Node;
  std::vector<tilehaven::Handle<tilehaven::Transform>> transforms;
};

// An engine object or none: the node, its scene object or one of its widgets.
using FieldValue = std::variant<std::monostate, tilehaven::SceneObject*, tilehaven::Component*>;

class LuaBehaviour : public tilehaven::Component, public ISpawnShow {
 public:
  std::string typeName() const override { return "LuaBehaviour"; }

  // The names looked up in the table when it is bound; the order is the order of lookup.
  static const std::array<std::string_view, 20> InitFunsctions;

  std::string projectName;
  std::string luaFileName;
  std::vector<FieldInfo> fields;
  std::vector<FieldsInfo> table_fields;

  // The instance table: set when bound, released at destruction.
  tilehaven::lua::LuaTableRef table;
  // The table's functions by name: filled at binding, grown by OnUIEventChange.
  std::map<std::string, tilehaven::lua::LuaFunctionRef, std::less<>> functions;

  // Calls the table's function `funcName` with the table, caching it on first use; a name the
  // table lacks is a console warning.
  void OnUIEventChange(const std::string& funcName);
  // The value a field of `type` gets for the node `fieldTrans`: widgets are looked up on the
  // node's own object only, and a node without that widget gives none.
  static FieldValue GetFiledValue(tilehaven::Transform* fieldTrans, FieldType type);

  bool bound() const { return table != nullptr; }

  // A queued copy from a pool: its table's "Show" (looked up now) reveals it.
  bool ShowOnSpawn() override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnContact(const tilehaven::ContactEvent& contact) override;

 private:
  // Operations of the frame-callback lists, so each entry can be removed again.
  enum FrameList { kUpdate, kLateUpdate, kFixedUpdate };

  void Bind(LuaBundleClient& host);
  void MakeTable();
  void InitFields();
  void InitTableFields();
  void CacheFunctions();
  void Unbind();

  const tilehaven::lua::LuaFunctionRef* Cached(std::string_view name) const;
  bool HostAlive() const;
  // Calls a cached function with the table and `args`; nothing when not cached or no host.
  template <class... Args>
  void CallCached(const tilehaven::lua::LuaFunctionRef* function, const Args&... args) const;
  void CallFunction(std::string_view name) const { CallCached(Cached(name)); }
  void JoinFrameLists();
  void LeaveFrameLists();

  LuaBundleClient* host_ = nullptr;  // the host bound to; alive while it is the current one
};

}  // namespace OrvoGameLuaFramework
