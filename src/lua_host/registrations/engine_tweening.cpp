// Engine.Tweening: tweens of numbers, vectors and colours, sequences, eases and loops.
//
// Chaining works as in C++: every setting returns the tween (`t:SetEase(E.OutBack):SetLoops(2)`).
// The shortcuts tween a component's property and end with the component; Tweens.To and the
// like tween anything through a Lua getter and setter.
#include <functional>
#include <memory>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/scene_object.h"
#include "platform/transform.h"
#include "platform/tween/tweens.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/util/easing.h"

namespace tilehaven::lua {
namespace {

using TweenPtr = std::shared_ptr<Tween>;

// A tween of member `field` of `object`, ending with the object.
template <class T, class C>
TweenPtr FieldTween(C& object, T C::*field, T to, double duration) {
  // The closures below hold this handle and not a reference, because the tween can outlive the
  // object; get() is tested for null at each use.
  Handle<C> handle = object.template handle<C>();
  // With the object gone there is nothing to read, so the getter answers with a default value of T
  // instead of following a null pointer.
  auto tween = Tweens::To<T>([handle, field] { return handle.get() != nullptr ? handle.get()->*field : T{}; },
                             [handle, field](T value) {
                               // A step that arrives after the object has gone writes nothing.
                               if (C* target = handle.get()) target->*field = value;
                             },
                             to, duration);
  // Setting the target is what ties the tween's life to the object; the null tests above only
  // cover calls made once the object is gone.
  tween->SetTarget(object);
  return tween;
}

// Written apart from FieldTween because the alpha is a member of the member `color`, which a
// pointer to a member of Graphic cannot name. Only the alpha is written, so red, green and blue
// keep what other code gives them. A Color tween writes the whole colour, alpha included, so
// running both on one graphic makes them compete for the alpha.
TweenPtr Fade(Graphic& graphic, float alpha, double duration) {
  Handle<Graphic> handle = graphic.handle<Graphic>();
  auto tween = Tweens::To<float>([handle] { return handle.get() != nullptr ? handle->color.a : 0.0f; },
                                 [handle](float value) {
                                   if (Graphic* target = handle.get()) target->color.a = value;
                                 },
                                 alpha, duration);
  tween->SetTarget(graphic);
  return tween;
}

// Tweens a number that belongs to no object and reports each new value to onUpdate. Going from 0
// to 10, a step to 2.5 stores 2.5 and then calls onUpdate(2.5). No target is set, so unlike the
// component shortcuts it does not end with a component unless the script calls SetTarget.
TweenPtr Value(float from, float to, double duration, std::function<void(float)> onUpdate) {
  auto value = std::make_shared<float>(from);
  // Shared, because getter and setter are separate closures: a float captured by value would give
  // each its own copy, and the getter would go on returning `from`.
  return Tweens::To<float>([value] { return *value; },
                           [value, onUpdate = std::move(onUpdate)](float next) {
                             *value = next;
                             // The value is stored first, so a getter call made during the
                             // callback already sees it. An empty function is allowed, and the
                             // tween then runs without reporting.
                             if (onUpdate) onUpdate(next);
                           },
                           to, duration);
}

void RegisterTween(lua_State* L) {
  // One enumeration of the curves, shared with EasingTool; the tweens name it beside them too.
  Enum<Ease> eases(L, "Engine.Ease");
  // Names come from EaseName, so a new curve shows up in Lua without a change here, provided the
  // enumerators run from 0 to kEaseCount - 1 without gaps.
  for (int ease = 0; ease < kEaseCount; ++ease) eases.Value(EaseName(static_cast<Ease>(ease)), static_cast<Ease>(ease));
  // Only names are given, so position is what ties each one to its enumerator; the list must keep
  // the order of the C++ enumeration.
  Enum<LoopType>(L, "Engine.Tweening.LoopType").Values({"Restart", "Yoyo", "Incremental"});

  // SetLoops without a type uses LoopType::Restart, and Kill() without an argument passes false.
  // SetTarget has two overloads, so casts name the one for components and the one for scene
  // objects.
  Class<Tween>(L, "Engine.Tweening.Tween")
      .Method("SetEase", &Tween::SetEase)
      .Method("SetLoops", WithDefaults(&Tween::SetLoops, LoopType::Restart))
      .Method("SetDelay", &Tween::SetDelay)
      .Method("SetTarget", static_cast<Tween& (Tween::*)(const Component&)>(&Tween::SetTarget),
              static_cast<Tween& (Tween::*)(const SceneObject&)>(&Tween::SetTarget))
      .Method("OnUpdate", &Tween::OnUpdate)
      .Method("OnStepComplete", &Tween::OnStepComplete)
      .Method("OnComplete", &Tween::OnComplete)
      .Method("OnKill", &Tween::OnKill)
      .Method("Pause", &Tween::Pause)
      .Method("Play", &Tween::Play)
      .Method("Kill", WithDefaults(&Tween::Kill, false))
      .Method("Complete", &Tween::Complete)
      .ReadOnly("isActive", &Tween::isActive)
      .ReadOnly("isPlaying", &Tween::isPlaying)
      .ReadOnly("isComplete", &Tween::isComplete)
      .ReadOnly("duration", &Tween::duration)
      .ReadOnly("elapsed", &Tween::elapsed)
      .ReadOnly("delay", &Tween::delay)
      .ReadOnly("loops", &Tween::loops)
      .ReadOnly("completedLoops", &Tween::completedLoops);
  // Tween, the base named here, is registered just above, and its settings are not repeated for
  // sequences.
  Class<Sequence>(L, "Engine.Tweening.Sequence")
      .Base<Tween>()
      .Method("Append", &Sequence::Append)
      .Method("Join", &Sequence::Join)
      .Method("Insert", &Sequence::Insert)
      .Method("AppendInterval", &Sequence::AppendInterval)
      .Method("AppendCallback", &Sequence::AppendCallback)
      .Method("InsertCallback", &Sequence::InsertCallback);
}

void RegisterTweens(lua_State* L) {
  // Tweens::To is a template, and a Lua function carries no C++ type to choose the instance by, so
  // each value type gets its own name. The stated result type makes these lambdas return a
  // TweenPtr whatever To itself yields. The shortcuts go through FieldTween, except that Fade on a
  // Graphic needs the function above; Fade on a CanvasGroup can use FieldTween because its alpha
  // is a direct member.
  Class<Tweens>(L, "Engine.Tweening.Tweens")
      .Static("To",
              [](std::function<float()> get, std::function<void(float)> set, float to, double duration) -> TweenPtr {
                return Tweens::To<float>(std::move(get), std::move(set), to, duration);
              })
      .Static("ToVector2",
              [](std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 to, double duration) -> TweenPtr {
                return Tweens::To<Vector2>(std::move(get), std::move(set), to, duration);
              })
      .Static("ToVector3",
              [](std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 to, double duration) -> TweenPtr {
                return Tweens::To<Vector3>(std::move(get), std::move(set), to, duration);
              })
      .Static("ToColor",
              [](std::function<Color()> get, std::function<void(Color)> set, Color to, double duration) -> TweenPtr {
                return Tweens::To<Color>(std::move(get), std::move(set), to, duration);
              })
      .Static("Value", &Value)
      .Static("LocalMove", [](Transform& t, Vector3 to, double d) { return FieldTween(t, &Transform::localPosition, to, d); })
      .Static("LocalScale", [](Transform& t, Vector3 to, double d) { return FieldTween(t, &Transform::localScale, to, d); })
      .Static("LocalRotate", [](Transform& t, Vector3 to, double d) { return FieldTween(t, &Transform::localEulerAngles, to, d); })
      .Static("AnchorPos", [](RectTransform& r, Vector2 to, double d) { return FieldTween(r, &RectTransform::anchoredPosition, to, d); })
      .Static("SizeDelta", [](RectTransform& r, Vector2 to, double d) { return FieldTween(r, &RectTransform::sizeDelta, to, d); })
      .Static("Color", [](Graphic& g, Color to, double d) { return FieldTween(g, &Graphic::color, to, d); })
      .Static("Fade", &Fade, [](CanvasGroup& g, float to, double d) { return FieldTween(g, &CanvasGroup::alpha, to, d); })
      .Static("FillAmount", [](Image& i, float to, double d) { return FieldTween(i, &Image::fillAmount, to, d); })
      .Static("NewSequence", &Tweens::NewSequence)
      .Static("KillAll", WithDefaults(&Tweens::KillAll, false))
      .StaticReadOnly("activeCount", &Tweens::activeCount)
      .Static("Evaluate", &Evaluate);
}

}  // namespace

// RegisterTween has to run before the stack work below, which reads the Engine.Ease and
// Engine.Tweening it creates.
void RegisterEngineTweening(lua_State* L) {
  RegisterTween(L);
  RegisterTweens(L);
  // Engine.Tweening.Ease is Engine.Ease, so tween code reads as it does elsewhere.
  lua_getglobal(L, "Engine");
  // Engine is on top of the stack at this point, and Tweening is pushed above it.
  lua_getfield(L, -1, "Tweening");
  // Engine has moved down to -2, so the index differs from the line before. The stack is now
  // Engine, Tweening, Ease.
  lua_getfield(L, -2, "Ease");
  // Here -2 is Tweening, and the call pops Ease. Both names then refer to the same Lua value, not
  // to a copy.
  lua_setfield(L, -2, "Ease");
  // Removes Tweening and Engine, leaving the stack as it was found.
  lua_pop(L, 2);
}

}  // namespace tilehaven::lua
