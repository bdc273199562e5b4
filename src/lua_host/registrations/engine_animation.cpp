// The legacy animation types for Lua, registered the first time a script names one of them:
// Engine.Animation, Engine.AnimationClip, Engine.AnimationState and Engine.WrapMode.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/animation/animation.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// The three classes and the wrap modes come together: each names the others.
void RegisterAnimationTypes(lua_State* L) {
  Enum<WrapMode>(L, "Engine.WrapMode")
      .Value("Default", WrapMode::Default)
      .Value("Once", WrapMode::Once)
      .Value("Loop", WrapMode::Loop)
      .Value("PingPong", WrapMode::PingPong)
      .Value("ClampForever", WrapMode::ClampForever);
  // Scripts can make clips themselves with the empty constructor and then fill in the fields, all
  // of which are writable.
  Class<AnimationClip>(L, "Engine.AnimationClip")
      .Constructor<>()
      .Field("name", &AnimationClip::name)
      .Field("length", &AnimationClip::length)
      .Field("frameRate", &AnimationClip::frameRate)
      .Field("wrapMode", &AnimationClip::wrapMode)
      .Field("legacy", &AnimationClip::legacy);
  // No constructor is registered, so a script cannot make a state of its own. Name, clip and
  // length are fixed from Lua's side, while normalizedTime is written through SetNormalizedTime
  // instead of straight into a field.
  Class<AnimationState>(L, "Engine.AnimationState")
      .ReadOnly("name", &AnimationState::name)
      .ReadOnly("clip", &AnimationState::clip)
      .ReadOnly("length", &AnimationState::length)
      .Field("time", &AnimationState::time)
      .Property("normalizedTime", &AnimationState::normalizedTime, &AnimationState::SetNormalizedTime)
      .Field("speed", &AnimationState::speed)
      .Field("weight", &AnimationState::weight)
      .Field("enabled", &AnimationState::enabled)
      .Field("wrapMode", &AnimationState::wrapMode);
  // Play and Stop each have two forms, told apart by whether a name is passed. Play hands its
  // result back to Lua in both forms; Stop returns nothing.
  Class<Animation>(L, "Engine.Animation")
      .Base<Component>()
      .Addable()
      .Field("clip", &Animation::clip)
      .Field("playAutomatically", &Animation::playAutomatically)
      .Field("wrapMode", &Animation::wrapMode)
      .ReadOnly("isPlaying", &Animation::isPlaying)
      .Method("AddClip", &Animation::AddClip)
      .Method("RemoveClip", &Animation::RemoveClip)
      .Method("GetClip", &Animation::GetClip)
      .Method("GetState", &Animation::GetState)
      .Method("GetClipCount", &Animation::GetClipCount)
      .Method(
          "Play", [](Animation& animation) { return animation.Play(); },
          [](Animation& animation, const std::string& name) { return animation.Play(name); })
      .Method(
          "Stop", [](Animation& animation) { animation.Stop(); },
          [](Animation& animation, const std::string& name) { animation.Stop(name); })
      .Method("Rewind", &Animation::Rewind)
      .Method("IsPlaying", &Animation::IsPlaying);
}

}  // namespace

// Defers the work of RegisterAnimationTypes until one of the names is needed. The flag is made
// anew on each call and held by a shared_ptr, because the copies of the lambda given to
// RegisterLazily outlive this function and must all see the same value.
void RegisterEngineAnimation(lua_State* L) {
  // One registration for the four names: whichever a script names first brings all of them.
  auto once = std::make_shared<bool>(false);
  auto registration = [once](lua_State* L) {
    // The flag is set before the registration starts, so a lookup that comes back here meanwhile
    // returns at once. If a script names Engine.WrapMode first, the flag goes from false to true
    // and all four names are registered; a later run for Engine.Animation reads true and does
    // nothing.
    if (std::exchange(*once, true)) return;
    RegisterAnimationTypes(L);
  };
  // The typeid ties the entry to the C++ class, so that an object of that class reaching Lua can
  // bring the registration about as well as its name.
  RegisterLazily(L, "Engine.Animation", registration, &typeid(Animation));
  RegisterLazily(L, "Engine.AnimationClip", registration, &typeid(AnimationClip));
  RegisterLazily(L, "Engine.AnimationState", registration, &typeid(AnimationState));
  // The enum is registered by name alone, with no C++ class attached.
  RegisterLazily(L, "Engine.WrapMode", registration);
}

}  // namespace tilehaven::lua
