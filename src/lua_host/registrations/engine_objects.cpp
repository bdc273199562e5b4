// Engine.SceneObject, Engine.Component and Engine.Transform.
#include <stdexcept>
#include <string>
#include <vector>
#include "diagnostics/SceneObjectExtensions.h"

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/engine.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// Exposes scene objects, their components and the transform tree to Lua. Component operations take
// a Lua class object: ComponentClass first checks that it stands for a component, and the caller
// then uses the functions stored in its ClassInfo, fromComponent to test existing components and
// create to make a new one. Component.GetComponent runs the same search on the object that owns
// the component.
const ClassInfo& ComponentClass(const LuaClass& type, const char* operation) {
  if (type.info->fromComponent == nullptr)
    throw std::invalid_argument(std::string(operation) + ": " + type.info->luaName + " is not a component class");
  return *type.info;
}

// Returns the first match in the order of the object's components, or null when there is none. A
// class that is no component throws before the search, so a wrong argument is not mistaken for a
// missing component.
Component* FindComponent(const SceneObject& object, const LuaClass& type) {
  const ClassInfo& info = ComponentClass(type, "GetComponent");
  for (const auto& component : object.components()) {
    // A component that is gone can still stand in the list, so it is skipped before its class is
    // tested. fromComponent serves only as the test; the base pointer is what is returned.
    if (!component->gone() && info.fromComponent(component.get()) != nullptr) return component.get();
  }
  return nullptr;
}

// Uses the same test as FindComponent but keeps each match, in list order. No match gives an empty
// vector, and the pointers stay owned by the object.
std::vector<Component*> FindComponents(const SceneObject& object, const LuaClass& type) {
  const ClassInfo& info = ComponentClass(type, "GetComponents");
  std::vector<Component*> found;
  for (const auto& component : object.components()) {
    if (!component->gone() && info.fromComponent(component.get()) != nullptr) found.push_back(component.get());
  }
  return found;
}

Component& AddComponentOf(SceneObject& object, const LuaClass& type) {
  const ClassInfo& info = ComponentClass(type, "AddComponent");
  // Being a component class is not enough: classes registered without Addable, such as
  // Engine.Collider, have no create function and are refused here by name.
  if (!info.create) throw std::invalid_argument("AddComponent: " + info.luaName + " cannot be added from Lua");
  return object.AddComponent(info.create());
}

// The constructors return a reference from SceneObject::Create. Destroy and DestroyImmediate each
// accept an object or a component, and the argument's type selects the overload. Assigning layer
// and calling SetLayer run different functions: the property uses SceneObject's own setter, the
// method the one from SceneObjectExtensions.
void RegisterSceneObject(lua_State* L) {
  Class<SceneObject>(L, "Engine.SceneObject")
      .Constructor([](const std::string& name) -> SceneObject& { return SceneObject::Create(name); })
      .Constructor([](const std::string& name, Transform* parent) -> SceneObject& { return SceneObject::Create(name, parent); })
      .Static("Find", [](const std::string& name) { return Engine::Current().FindObject(name); })
      .Static(
          "Destroy", [](SceneObject& object) { Destroy(object); }, [](Component& component) { Destroy(component); })
      .Static(
          "DestroyImmediate", [](SceneObject& object) { DestroyImmediate(object); },
          [](Component& component) { DestroyImmediate(component); })
      .Property("name", &SceneObject::name, &SceneObject::SetName)
      .ReadOnly("activeSelf", &SceneObject::activeSelf)
      .ReadOnly("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Property("layer", &SceneObject::layer, &SceneObject::SetLayer)
      .Method("SetLayer", &SceneObjectExtensions::SetLayer)
      .Field("tag", &SceneObject::tag)
      .ReadOnly("transform", &SceneObject::transform)
      .ReadOnly("keptAcrossSceneChanges", &SceneObject::keptAcrossSceneChanges)
      .Method("SetActive", &SceneObject::SetActive)
      .Method("KeepAcrossSceneChanges", &SceneObject::KeepAcrossSceneChanges)
      .Method("AddComponent", &AddComponentOf)
      .Method("GetComponent", &FindComponent)
      .Method("GetComponents", &FindComponents);
}

// Registers what all components share. There is no Addable, so a script cannot add a bare
// Engine.Component to an object.
void RegisterComponent(lua_State* L) {
  Class<Component>(L, "Engine.Component")
      .Property("enabled", &Component::enabled, &Component::SetEnabled)
      .ReadOnly("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .ReadOnly("sceneObject", &Component::sceneObject)
      .ReadOnly("transform", &Component::transform)
      .ReadOnly("name", &Component::name)
      .Method("GetComponent", [](const Component& self, const LuaClass& type) { return FindComponent(self.sceneObject(), type); });
}

// Assigning parent and calling SetParent reach the same function. World position can only be read
// here; scripts move an object by writing localPosition.
void RegisterTransform(lua_State* L) {
  Class<Transform>(L, "Engine.Transform")
      .Base<Component>()
      .Property("parent", &Transform::parent, &Transform::SetParent)
      .Method("SetParent", &Transform::SetParent)
      .Method("Find", &Transform::Find)
      .ReadOnly("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild)
      .ReadOnly("root", &Transform::root)
      .ReadOnly("path", &Transform::path)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Field("localPosition", &Transform::localPosition)
      .Field("localEulerAngles", &Transform::localEulerAngles)
      .Field("localScale", &Transform::localScale)
      .ReadOnly("position", &Transform::position);
}

}  // namespace

void RegisterEngineObjects(lua_State* L) {
  // Component goes first because Transform names it as its base. Other component classes do the
  // same, so this function has to run before their registrations.
  RegisterComponent(L);
  RegisterTransform(L);
  RegisterSceneObject(L);
}

}  // namespace tilehaven::lua
