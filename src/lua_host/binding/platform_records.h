// The platform's plain value types as Lua records (tables of named fields).
//
// Included by lua_value.h, so every translation unit converts these types the same way.
#pragma once

#include <tuple>

#include "platform/physics/contact.h"
#include "platform/physics/physics_queries.h"
#include "platform/scene_manager.h"
#include "platform/ui/geometry.h"
#include "platform/vector3.h"

namespace tilehaven::lua {

// Each specialization lists its fields as pairs of Lua key and member pointer. PushRecord and
// GetRecord both walk that list, so one entry serves both directions.
template <class T>
struct LuaRecord;

template <>
struct LuaRecord<Vector3> {
  // The key strings are what scripts use. A renamed key raises no error in old scripts: the lookup
  // finds nil and the field keeps its initial value.
  static constexpr auto fields = std::make_tuple(Member("x", &Vector3::x), Member("y", &Vector3::y), Member("z", &Vector3::z));
};

template <>
struct LuaRecord<Vector2> {
  // Fields are found by name, so the table {1, 2} sets neither x nor y.
  static constexpr auto fields = std::make_tuple(Member("x", &Vector2::x), Member("y", &Vector2::y));
};

template <>
struct LuaRecord<Rect> {
  static constexpr auto fields =
      std::make_tuple(Member("x", &Rect::x), Member("y", &Rect::y), Member("width", &Rect::width), Member("height", &Rect::height));
};

template <>
struct LuaRecord<Scene> {
  // The table is a copy, so isLoaded tells the state at the time of the push.
  static constexpr auto fields = std::make_tuple(Member("handle", &Scene::handle), Member("name", &Scene::name),
                                                 Member("path", &Scene::path), Member("isLoaded", &Scene::isLoaded));
};

template <>
struct LuaRecord<ContactPoint> {
  static constexpr auto fields = std::make_tuple(Member("point", &ContactPoint::point), Member("normal", &ContactPoint::normal),
                                                 Member("separation", &ContactPoint::separation));
};

template <>
struct LuaRecord<Ray> {
  // Each member is converted by the LuaValue of its own type.
  static constexpr auto fields = std::make_tuple(Member("origin", &Ray::origin), Member("direction", &Ray::direction));
};

template <>
struct LuaRecord<Color> {
  static constexpr auto fields =
      std::make_tuple(Member("r", &Color::r), Member("g", &Color::g), Member("b", &Color::b), Member("a", &Color::a));
};

}  // namespace tilehaven::lua
